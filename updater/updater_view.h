#pragma once
// What the updater's logic needs of its window. The faces' windows implement it, the
// command line a console of its own; tests use a recording implementation. Every call is
// made on the one thread that runs the update.

#include <cstdint>
#include <string>

namespace vorn::updater {

enum class Buttons { Ok, OkCancel };
enum class Answer { Ok, Cancel };

// The open-file dialog's settings.
struct FileDialogRequest {
  std::string title;
  std::string filterName;
  std::string pattern;           // e.g. "*.HEX"
  std::string defaultExtension;  // without the dot, e.g. "HEX"
};

class UpdaterView {
 public:
  virtual ~UpdaterView() = default;

  // Appends one line to the status list; the new line is in view and nothing is
  // highlighted.
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void SetProgressRange(int32_t minimum, int32_t maximum) = 0;
  virtual void SetProgressPosition(int32_t position) = 0;
  // A modal box with no icon. A text's line breaks are CR LF. With OK and Cancel, Cancel
  // is the default button: every such question lets the update write to the unit on OK,
  // and Enter must not.
  virtual Answer MessageBox(const std::string& text, const std::string& title, Buttons buttons) = 0;
  // A modal text box that hides what is typed. The typed text on OK, "" on Cancel or
  // close. The answer is a password: never shown, never written anywhere.
  virtual std::string InputBox(const std::string& prompt, const std::string& title,
                               const std::string& defaultText) = 0;
  // The full path chosen, "" on Cancel. Starts in the current folder and never
  // changes it.
  virtual std::string OpenFileDialog(const FileDialogRequest& request) = 0;
  // Ends the program with this exit code. The caller returns at once after it and
  // sends nothing more; the program ends when the running operation has returned.
  virtual void EndProgram(int exitCode) = 0;
};

// A window's face as the updater's controller (updater/updater_controller.h) drives it:
// the view, and closing what is open above the window when a stop request comes.
class UpdaterWindowView : public UpdaterView {
 public:
  // Closes the box, input box or dialog open above the window as its Cancel or close box
  // would; nothing when none is open.
  virtual void CloseDialogs() = 0;
};

}  // namespace vorn::updater
