# Makes the man page of one program from its --help text, run at build time:
#   cmake -DPROGRAM=<file> -DNAME=<name> -DVERSION=<v> -DSUMMARY=<text> -DHELP2MAN=<file>
#         -DOUTPUT=<file.1.gz> -P man_page.cmake
# The help texts name the ports folder under the user's home: HOME is set to "~" so the page
# says ~/.config/vorn7q/ports rather than the home of whoever built the package.
set(ENV{HOME} "~")
unset(ENV{XDG_CONFIG_HOME})
# A program that would start its window instead of printing help must not hang the build.
set(ENV{QT_QPA_PLATFORM} offscreen)

execute_process(COMMAND "${PROGRAM}" --help
                RESULT_VARIABLE status OUTPUT_VARIABLE help ERROR_QUIET TIMEOUT 20)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${NAME} --help printed no help (status: ${status})")
endif()

get_filename_component(page "${OUTPUT}" NAME_WLE)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1
                        "--version-string=${NAME} ${VERSION}" "--name=${SUMMARY}"
                        "--output=${folder}/${page}" "${PROGRAM}"
                RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${NAME} (status: ${status})")
endif()
# Debian's policy: man pages compressed with gzip -9, with no time stamp in the header (-n),
# so that the same sources give the same package.
execute_process(COMMAND gzip -9nf "${folder}/${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
