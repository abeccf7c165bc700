#include "ui/window/messagelines.h"

#include "platform/ui/painter.h"
#include "platform/ui/utf8.h"

using namespace Tempest;

namespace {

// Lays out one paragraph (no line feed) into whole lines.
class ParagraphLayout {
  public:
    ParagraphLayout(const Font& font, int width, MessageLines& out) : font(font), width(width), out(out) {}

    // Blank-separated words, filled greedily; a word too wide for a line alone loses its end.
    void words(std::string_view text) {
      size_t pos = 0;
      while(pos < text.size()) {
        while(pos < text.size() && text[pos] == ' ')
          ++pos;
        if(pos >= text.size())
          break;
        size_t end = text.find(' ', pos);
        if(end == std::string_view::npos)
          end = text.size();
        const std::string_view word = text.substr(pos, end - pos);
        if(!append(word)) {
          newLine();
          if(fits(word)) {
            current.assign(word);
          } else {
            current = Painter::elided(font, word, width);
            out.cut = true;
          }
        }
        pos = end;
      }
    }

    // A path never breaks at its blanks: it goes whole on the line, or on a line of its own, or
    // shortened (fitPath), or as its folder over its file.
    void path(std::string_view text) {
      if(append(text))
        return;
      newLine();
      if(fits(text)) {
        current.assign(text);
        return;
      }
      if(std::string one = MessageLines::fitPath(font, text, width); !one.empty()) {
        current = std::move(one);
        out.cut = true;
        return;
      }
      const size_t last   = text.rfind('/');
      const size_t folder = last > 0 ? text.rfind('/', last - 1) : std::string_view::npos;
      // The last folder with the start of the path in what room is left, else broken over lines.
      const std::string_view lastFolder = text.substr(folder == std::string_view::npos ? 0 : folder, last - folder + 1);
      if(folder != std::string_view::npos && folder > 0) {
        const int head = width - font.textSize(lastFolder).w;
        if(head > 0) {
          if(const std::string start = Painter::elided(font, text.substr(0, folder), head); !start.empty()) {
            current = start + std::string(lastFolder);
            out.cut = out.cut || start != text.substr(0, folder);
          } else {
            broken("\u2026" + std::string(lastFolder));
            out.cut = true;
          }
        } else {
          broken("\u2026" + std::string(lastFolder));
          out.cut = true;
        }
      } else {
        broken(text.substr(0, last + 1));
      }
      newLine();
      broken(text.substr(last + 1));
    }

    void finish() { newLine(); }

  private:
    bool fits(std::string_view text) const { return font.textSize(text).w <= width; }

    // Appends to the current line when the text fits there (after a blank).
    bool append(std::string_view text) {
      if(current.empty())
        return false;
      const std::string joined = current + " " + std::string(text);
      if(!fits(joined))
        return false;
      current = joined;
      return true;
    }

    void newLine() {
      if(!current.empty())
        out.lines.push_back(std::move(current));
      current.clear();
    }

    // The text over as many lines as it needs, broken after the last "_", "-", "." or blank that
    // fits, else between code points; the last part stays the current line.
    void broken(std::string_view text) {
      size_t start = 0, pos = 0, soft = std::string_view::npos;
      while(pos < text.size()) {
        size_t next = pos;
        decodeUtf8(text, next);
        if(pos > start && !fits(text.substr(start, next - start))) {
          const size_t end = soft != std::string_view::npos && soft > start ? soft : pos;
          current.assign(text.substr(start, end - start));
          newLine();
          start = end;
          soft  = std::string_view::npos;
          continue;
        }
        if(std::string_view("_-. ").find(text[pos]) != std::string_view::npos)
          soft = next;
        pos = next;
      }
      current.assign(text.substr(start));
    }

    const Font&   font;
    const int     width;
    MessageLines& out;
    std::string   current;
};

}

MessageLines::Span MessageLines::findPath(std::string_view line) {
  Span   span;
  size_t pos = 0;
  while(pos < line.size()) {
    const std::string_view rest = line.substr(pos);
    if(rest.starts_with('/') || rest.starts_with("~/")) {
      span.begin = pos;
      break;
    }
    pos = line.find(' ', pos);
    if(pos == std::string_view::npos)
      return span;
    ++pos;
  }
  if(span.begin == std::string_view::npos)
    return span;
  span.end = line.size();
  // The words after the last separator: the file's name ends with the first that has an extension.
  size_t word = line.rfind('/') + 1;
  while(word < line.size()) {
    size_t end = line.find(' ', word);
    if(end == std::string_view::npos)
      end = line.size();
    const size_t dot = line.substr(word, end - word).find('.');
    if(dot != std::string_view::npos && dot > 0) {
      span.end = end;
      break;
    }
    word = end + 1;
  }
  return span;
}

std::string MessageLines::fitPath(const Font& font, std::string_view path, int width) {
  if(font.textSize(path).w <= width)
    return std::string(path);
  const size_t last = path.rfind('/');
  if(last == std::string_view::npos || last == 0)
    return {};
  const size_t folder = path.rfind('/', last - 1);
  if(folder == std::string_view::npos || folder == 0)
    return {};
  const std::string_view tail = path.substr(folder);
  const int              room = width - font.textSize(tail).w;
  if(room <= 0)
    return {};
  const std::string head = Painter::elided(font, path.substr(0, folder), room);
  return head.empty() ? std::string() : head + std::string(tail);
}

MessageLines MessageLines::layout(const Font& font, std::string_view text, int width, size_t maxLines) {
  MessageLines out;
  size_t       start = 0;
  while(start <= text.size()) {
    size_t end = text.find('\n', start);
    if(end == std::string_view::npos)
      end = text.size();
    const std::string_view para   = text.substr(start, end - start);
    const size_t           before = out.lines.size();
    ParagraphLayout        lay(font, width, out);
    const Span             span = findPath(para);
    if(span.begin == std::string_view::npos) {
      lay.words(para);
    } else {
      lay.words(para.substr(0, span.begin));
      lay.path(para.substr(span.begin, span.end - span.begin));
      lay.words(para.substr(span.end));
    }
    lay.finish();
    // An empty line between two line feeds stays.
    if(out.lines.size() == before && end < text.size())
      out.lines.emplace_back();
    if(end == text.size())
      break;
    start = end + 1;
  }
  maxLines = std::max<size_t>(maxLines, 1);
  if(out.lines.size() > maxLines) {
    out.lines.resize(maxLines);
    std::string& lastShown = out.lines.back();
    lastShown              = Painter::elided(font, lastShown + " \u2026", width);
    if(!lastShown.ends_with("\u2026"))
      lastShown += "\u2026";
    out.cut = true;
  }
  return out;
}
