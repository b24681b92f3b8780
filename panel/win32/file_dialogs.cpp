/*
 * Shows the system's Open and Save dialogs for the panel's File menu and for save requests, and
 * returns the chosen path or an empty string. Each public method fills an Ask and passes it to
 * Run. Run builds the NUL-separated filter list and starts the dialog in the process's current
 * folder. It then loops: a cancelled dialog returns an empty string, and a save to a missing file
 * can first ask the operator, reopening the dialog on a No. The path that is kept is returned
 * through ToAnsiPath.
 */
#include "panel/win32/file_dialogs.h"

#include <commdlg.h>

#include <span>
#include <vector>

#include "ui/win32/text.h"

namespace vorn::panel {

namespace {

using win32::FromLatin1;

// "Description\0pattern\0" per filter and a second NUL at the end: the list shows the
// descriptions alone, as the Qt dialogs do.
std::wstring FilterList(std::span<const FileFilter> filters) {
  std::wstring list;
  for (const FileFilter& filter : filters) {
    list += FromLatin1(filter.description);
    list += L'\0';
    list += FromLatin1(filter.pattern);
    list += L'\0';
  }
  list += L'\0';
  return list;
}

std::wstring CurrentFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  // On success GetCurrentDirectoryW returns the characters written without the NUL, so the resize
  // trims the padding; on failure it returns 0 and the folder is empty.
  folder.resize(GetCurrentDirectoryW(MAX_PATH, folder.data()));
  return folder;
}

// One dialog request; confirmReplace and askBeforeCreating default to true, so the File menu calls
// can leave them out.
struct Ask {
  HWND owner;
  const char* title;
  std::span<const FileFilter> filters;
  const char* extension;
  std::string suggested;
  bool save;
  bool confirmReplace = true;
  bool askBeforeCreating = true;
};

std::string Run(const Ask& ask) {
  const std::wstring filters = FilterList(ask.filters), title = FromLatin1(ask.title),
                     extension = FromLatin1(ask.extension), folder = CurrentFolder();
  // Both the dialog's initial text and its output buffer; nMaxFile below is its full size.
  std::vector<wchar_t> name(32768, L'\0');
  const std::wstring suggested = win32::FromUtf8(ask.suggested);
  // At most size - 1 characters are copied, so the last element stays NUL and the buffer is always
  // terminated.
  suggested.copy(name.data(), name.size() - 1);
  // Repeats only when the operator declines to create a missing file; name still holds that
  // choice, so the dialog reopens on it.
  for (;;) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ask.owner;
    ofn.lpstrFilter = filters.c_str();
    // The index is 1-based, so this selects the first description/pattern pair.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = extension.c_str();
    // OFN_NOCHANGEDIR keeps the process's current folder, so each later dialog starts from the
    // same place.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (ask.save) {
      ofn.Flags |= OFN_PATHMUSTEXIST | (ask.confirmReplace ? OFN_OVERWRITEPROMPT : 0);
      if (!GetSaveFileNameW(&ofn)) return {};
    } else if (!GetOpenFileNameW(&ofn)) {
      return {};
    }
    const std::wstring chosen(name.data());
    // A new settings file is made only when the operator agrees; Yes is the default, as the
    // operator asked to save.
    if (ask.save && ask.askBeforeCreating &&
        GetFileAttributesW(chosen.c_str()) == INVALID_FILE_ATTRIBUTES) {
      const std::wstring question = chosen + L" does not exist.\nDo you want to create it?";
      if (MessageBoxW(ask.owner, question.c_str(), title.c_str(),
                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON1) != IDYES) {
        continue;
      }
    }
    return win32::ToAnsiPath(chosen);
  }
}

}  // namespace

std::string Win32FileDialogs::AskOpenFileName() {
  return Run({window_, kOpenFileTitle, kScriptFilters, kScriptExtension, {}, /*save=*/false});
}

std::string Win32FileDialogs::AskSaveFileName() {
  return Run({window_, kSaveFileTitle, kScriptFilters, kScriptExtension, {}, /*save=*/true});
}

std::string Win32FileDialogs::AskSaveName(const SaveRequest& request) {
  // The single filter lives on this stack frame and outlives Run, which reads it through the span.
  const FileFilter filter{request.filterDescription, request.pattern};
  return Run({window_, request.title, std::span(&filter, 1), request.extension,
              request.suggestedName, /*save=*/true, request.confirmReplace,
              /*askBeforeCreating=*/false});
}

}  // namespace vorn::panel
