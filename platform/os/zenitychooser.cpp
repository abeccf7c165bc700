#include "platform/os/zenitychooser.h"

#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/timer.h"
#include "platform/os/process.h"

#include <cctype>

namespace fs = std::filesystem;

namespace Tempest {

namespace {

// Separates the paths of a multiple selection; a control character that no real file
// name contains, unlike zenity's default '|'.
constexpr char Separator = '\x1f';

std::string caseless(const std::string& glob) {
  std::string out;
  for(char c : glob) {
    const auto u = static_cast<unsigned char>(c);
    if(std::isalpha(u)) {
      out += '[';
      out += char(std::tolower(u));
      out += char(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// The longest the event loop sleeps between two looks at the dialog's pipe: short enough that
// a chosen file is taken at once, long enough to cost nothing while the user browses.
constexpr uint64_t WatchIntervalMs = 15;

// Waits until the dialog has ended; false when the program began to end first, which ends the
// dialog. On the event loop's thread the loop keeps running meanwhile, so the windows keep
// presenting frames and answering resizes, close requests and termination signals.
bool waitForDialog(ChildProcess& dialog) {
  if(!Application::isLoopThread()) {
    dialog.wait();
    return true;
  }
  // Only wakes the loop: whether the dialog has ended is checked after every turn.
  Timer watch;
  watch.start(WatchIntervalMs);
  while(!dialog.poll() && Application::isRunning())
    Application::processEventsBlocking();
  if(dialog.finished())
    return true;
  Log::d("file dialog closed: the program is ending");
  dialog.terminate();
  return false;
}

// The answer of a dialog that ended normally; empty after a cancel or a failure.
std::string dialogAnswer(const std::vector<std::string>& argv) {
  ChildProcess dialog(argv);
  if(!dialog.started()) {
    Log::e("unable to show file dialog: cannot start ", argv[0]);
    return {};
  }
  if(!waitForDialog(dialog))
    return {};
  const Process::Result& res = dialog.result();
  // Exit status 1 is a cancel; anything else but 0 is a dialog that could not be shown.
  if(res.exitCode != 0 && res.exitCode != 1)
    Log::e("unable to show file dialog: ", argv[0], " failed");
  return res.exitCode == 0 ? res.out : std::string();
}

// zenity ends its answer with one line feed.
std::string withoutFinalNewline(std::string s) {
  if(!s.empty() && s.back() == '\n')
    s.pop_back();
  return s;
}

}

ZenityChooser::ZenityChooser(std::string program) : program(std::move(program)) {}

std::string ZenityChooser::zenityPatterns(const std::string& pattern) {
  std::string out;
  size_t      begin = 0;
  while(begin <= pattern.size()) {
    size_t end = pattern.find(';', begin);
    if(end == std::string::npos)
      end = pattern.size();
    std::string one = pattern.substr(begin, end - begin);
    while(!one.empty() && one.front() == ' ')
      one.erase(one.begin());
    while(!one.empty() && one.back() == ' ')
      one.pop_back();
    if(!one.empty()) {
      if(!out.empty())
        out += ' ';
      out += (one == "*.*") ? std::string("*") : caseless(one);
    }
    begin = end + 1;
  }
  return out;
}

std::vector<std::string> ZenityChooser::openArguments(std::span<const FileFilter> filters, bool multiSelect,
                                                      uint64_t ownerWindow) {
  std::vector<std::string> args = {"--file-selection", "--title=Open"};
  if(ownerWindow != 0)
    args.push_back("--attach=" + std::to_string(ownerWindow));
  if(multiSelect) {
    args.push_back("--multiple");
    args.push_back(std::string("--separator=") + Separator);
  }
  for(const auto& f : filters)
    args.push_back("--file-filter=" + f.label + " | " + zenityPatterns(f.pattern));
  return args;
}

std::vector<std::string> ZenityChooser::folderArguments(uint64_t ownerWindow) {
  std::vector<std::string> args = {"--file-selection", "--title=Select Folder", "--directory"};
  if(ownerWindow != 0)
    args.push_back("--attach=" + std::to_string(ownerWindow));
  return args;
}

std::vector<fs::path> ZenityChooser::openFiles(std::span<const FileFilter> filters, bool multiSelect) {
  std::vector<std::string> argv = {program};
  for(auto& a : openArguments(filters, multiSelect, owner()))
    argv.push_back(std::move(a));

  const std::string answer = withoutFinalNewline(dialogAnswer(argv));
  if(answer.empty())
    return {};

  std::vector<fs::path> paths;
  if(!multiSelect) {
    paths.emplace_back(answer);
    return paths;
  }
  size_t begin = 0;
  for(;;) {
    const size_t end = answer.find(Separator, begin);
    paths.emplace_back(answer.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if(end == std::string::npos)
      break;
    begin = end + 1;
  }
  return paths;
}

fs::path ZenityChooser::pickFolder() {
  std::vector<std::string> argv = {program};
  for(auto& a : folderArguments(owner()))
    argv.push_back(std::move(a));
  return fs::path(withoutFinalNewline(dialogAnswer(argv)));
}

FileChooser& FileChooser::system() {
  static ZenityChooser chooser;
  return chooser;
}

}
