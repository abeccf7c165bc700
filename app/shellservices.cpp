/*
 * Hands addresses and paths to the desktop's opener, and looks up a native window by its handle to
 * set its title or icon. The opener and the documents folder come from shell(), which a living
 * ShellOverride redirects; the window functions do not go through it. openUrl filters an address
 * before passing it on, while shellOpen makes a path absolute first. documentsDir throws when
 * there is no folder, whereas the others log a refused or failed request.
 */
#include "app/shellservices.h"

#include "app/environment.h"
#include "platform/core/log.h"
#include "platform/image/pixmap.h"
#include "platform/window/sdlwindow.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Null selects the system shell. Not owned: the shell given to a ShellOverride must outlive it.
Tempest::Shell* overridden = nullptr;

Tempest::Shell& shell() { return overridden != nullptr ? *overridden : Tempest::Shell::system(); }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if(s.size() < prefix.size())
    return false;
  for(size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if(c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
    if(c != prefix[i])
      return false;
  }
  return true;
}

// A web address with a host part and no blanks or control characters.
bool isWebAddress(std::string_view url) {
  size_t scheme = 0;
  if(startsWithNoCase(url, "http://"))
    scheme = 7;
  else if(startsWithNoCase(url, "https://"))
    scheme = 8;
  else
    return false;
  if(url.size() == scheme || url[scheme] == '/')
    return false;
  for(char c : url) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // the cast lets UTF-8 text through.
    const auto u = static_cast<unsigned char>(c);
    if(u <= 0x20 || u == 0x7F)
      return false;
  }
  return true;
}

// The address as it may appear in the log: control characters would forge log lines.
std::string printable(std::string_view url) {
  std::string out(url);
  for(char& c : out)
    if(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = '?';
  return out;
}

}

bool openUrl(const char* url) {
  const std::string_view address = url != nullptr ? url : "";
  if(!isWebAddress(address)) {
    Tempest::Log::e("refused to open address: ", printable(address));
    return false;
  }
  std::string target(address);
  if(target.find('?') == std::string::npos)
    target += "?utm_source=windows";
  if(shell().open(target))
    return true;
  Tempest::Log::e("unable to open address: ", target);
  return false;
}

void shellOpen(const fs::path& path) {
  if(path.empty())
    return;
  // An absolute path starts with '/', so the opener can never read it as an option.
  std::error_code ec;
  const fs::path  full = fs::absolute(path, ec);
  if(ec) {
    Tempest::Log::e("unable to open: ", path.string());
    return;
  }
  if(!shell().open(full.string()))
    Tempest::Log::e("unable to open: ", full.string());
}

fs::path documentsDir() {
  const fs::path docs = shell().documentsDir();
  if(docs.empty())
    throw std::runtime_error("documents dir not exist");
  return docs / "ZorvaMaterials";
}

void setNativeTitle(uint64_t nativeWindow, const char* title) {
  Tempest::SdlWindow* w = Tempest::SdlWindow::find(nativeWindow);
  if(w == nullptr) {
    Tempest::Log::e("setNativeTitle: no open window with handle ", nativeWindow);
    return;
  }
  w->setTitle(title != nullptr ? title : "");
}

void setNativeIcon(uint64_t nativeWindow) {
  const fs::path base = exeDir().empty() ? fs::path() : exeDir();
  const fs::path path = base / "data" / "ic" / "logo.png";
  try {
    setNativeIcon(nativeWindow, Tempest::Pixmap(path.string()));
  } catch(const std::exception& e) {
    Tempest::Log::e("unable to load the window icon ", path.string(), ": ", e.what());
  }
}

void setNativeIcon(uint64_t nativeWindow, const Tempest::Pixmap& icon) {
  Tempest::SdlWindow* w = Tempest::SdlWindow::find(nativeWindow);
  if(w == nullptr) {
    Tempest::Log::e("setNativeIcon: no open window with handle ", nativeWindow);
    return;
  }
  w->setIcon(icon);
}

// Keeping the previous shell lets overrides nest; they must end in reverse order, or an ended
// one's shell is put back.
ShellOverride::ShellOverride(Tempest::Shell& s) : previous(overridden) { overridden = &s; }

ShellOverride::~ShellOverride() { overridden = previous; }
