/*
 * Turns keys into edits of one text field: each key read becomes an Outcome, by which the loop in
 * editLine goes on, beeps or returns. An edit changes the buffer and its counts, then redraws the
 * field from the first column; the cursor is put in place at the start of the next round. The
 * edits share one Editor and count on a buffer that is all NUL at first, since deletions pull a
 * NUL down from the end. The one-key choice shares only the keyboard and the bell.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace telvorin {
namespace {

constexpr uint8_t kEditAttribute = 0x0F;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlE = 5;
constexpr uint8_t kComma = ',';
constexpr int kShiftStep = 8;

// Between keys, 0 <= cursor <= length holds and the bytes from length on are NUL.
struct Editor {
  Screen& screen;
  Keyboard& keyboard;
  std::span<uint8_t> buffer;
  ScreenPosition field;
  int limit;
  int length = 0;
  int cursor = 0;
  bool insertMode = false;
};

enum class Outcome { moved, changed, rejected, enter, escape };

// After a deletion count is the old length, so the NULs now behind the text are drawn too and
// blank the freed cells.
void redraw(Editor& editor, int count) {
  if (count == 0) return;
  const std::string_view bytes(reinterpret_cast<const char*>(editor.buffer.data()), count);
  printAt(editor.screen, editor.field, attributeWord(kEditAttribute), bytes);
}

void showCursor(Editor& editor) {
  const ScreenPosition place{editor.field.row, editor.field.column + editor.cursor};
  placeCursor(editor.screen, editor.insertMode ? kCursorTall : kCursorUnderline, place);
}

// Moves the bytes after `from` up to and including the NUL at the length one
// place towards the start.
void closeGap(Editor& editor, int from) {
  // With "565,9" and from 2, bytes 3 to 5 move to 2 to 4 and leave "56,9" with its NUL.
  std::copy(editor.buffer.begin() + from + 1, editor.buffer.begin() + editor.length + 1,
            editor.buffer.begin() + from);
  --editor.length;
}

Outcome deleteBefore(Editor& editor) {
  if (editor.cursor == 0) return Outcome::rejected;
  const int oldLength = editor.length;
  --editor.cursor;
  closeGap(editor, editor.cursor);
  redraw(editor, oldLength);
  return Outcome::changed;
}

Outcome deleteAt(Editor& editor) {
  if (editor.cursor == editor.length) return Outcome::rejected;
  const int oldLength = editor.length;
  closeGap(editor, editor.cursor);
  redraw(editor, oldLength);
  return Outcome::changed;
}

// Alt+D on an empty field comes here and counts as changed, so it does not beep; Ctrl-E at the end
// of the text is rejected before the call.
Outcome eraseFrom(Editor& editor, int from) {
  const int oldLength = editor.length;
  std::fill(editor.buffer.begin() + from, editor.buffer.begin() + oldLength, 0);
  editor.length = from;
  editor.cursor = std::min(editor.cursor, from);
  redraw(editor, oldLength);
  return Outcome::changed;
}

bool hasRoom(const Editor& editor) {
  // A full field still takes a character that overwrites one, but none at its end and none in
  // insert mode.
  return editor.length < editor.limit || (!editor.insertMode && editor.cursor < editor.length);
}

Outcome store(Editor& editor, uint8_t character) {
  if (!hasRoom(editor)) return Outcome::rejected;
  auto at = editor.buffer.begin() + editor.cursor;
  if (editor.cursor == editor.length) {
    ++editor.length;
  } else if (editor.insertMode) {
    // Copied from the back because the ranges overlap towards the end. hasRoom has made sure that
    // length + 1 is still inside the buffer.
    std::copy_backward(at, editor.buffer.begin() + editor.length,
                       editor.buffer.begin() + editor.length + 1);
    ++editor.length;
  }
  *at = character;
  ++editor.cursor;
  redraw(editor, editor.length);
  return Outcome::changed;
}

Outcome actOnCharacter(Editor& editor, uint8_t character) {
  switch (character) {
    case kEnter:
      return Outcome::enter;
    case kEscape:
    case kCtrlC:
      return Outcome::escape;
    case kBackspace:
      return deleteBefore(editor);
    case kCtrlE:
      return editor.cursor < editor.length ? eraseFrom(editor, editor.cursor) : Outcome::rejected;
    default: {
      const bool digit = character >= '0' && character <= '9';
      return digit || character == kComma ? store(editor, character) : Outcome::rejected;
    }
  }
}

// Only a cursor already at the stop is rejected; a longer step is cut short. With 20 characters,
// Shift+Right from 15 ends at 20, not 23.
Outcome moveCursor(Editor& editor, int step, int stop) {
  if (editor.cursor == stop) return Outcome::rejected;
  editor.cursor =
      step < 0 ? std::max(editor.cursor + step, stop) : std::min(editor.cursor + step, stop);
  return Outcome::moved;
}

Outcome actOnExtended(Editor& editor, const Key& key) {
  const int step = key.shift ? kShiftStep : 1;
  switch (key.scan) {
    case kScanHome:
      editor.cursor = 0;
      return Outcome::moved;
    case kScanEnd:
      editor.cursor = editor.length;
      return Outcome::moved;
    case kScanLeft:
      return moveCursor(editor, -step, 0);
    case kScanRight:
      return moveCursor(editor, step, editor.length);
    case kScanInsert:
      editor.insertMode = !editor.insertMode;
      return Outcome::moved;
    case kScanDelete:
      return deleteAt(editor);
    case kScanAltD:
      return eraseFrom(editor, 0);
    default:
      return Outcome::rejected;
  }
}

// A resize changes nothing: placing the cursor again repaints the screen.
Outcome actOn(Editor& editor, const Key& key) {
  if (key.resized) return Outcome::moved;
  if (key.rejectedOnly) return Outcome::rejected;
  // A NUL byte has character 0 and scan 0, so it ends in the default case of actOnExtended and is
  // rejected.
  return key.character != 0 ? actOnCharacter(editor, key.character) : actOnExtended(editor, key);
}

std::optional<UpdateChoice> updateChoiceOf(const Key& key) {
  if (key.rejectedOnly) return std::nullopt;
  switch (key.character) {
    case kEnter:
      return UpdateChoice::update;
    case kSpace:
      return UpdateChoice::exportInstead;
    case kEscape:
      return UpdateChoice::end;
    default:
      return std::nullopt;
  }
}

}  // namespace

uint16_t editLine(Screen& screen, Keyboard& keyboard, std::span<uint8_t> buffer,
                  ScreenPosition position, int limit) {
  // The last byte of the buffer always stays NUL, whatever limit is asked.
  const int room = buffer.empty() ? 0 : static_cast<int>(buffer.size()) - 1;
  // An 80-byte buffer takes at most 79 characters, even for a limit of 200; an empty buffer takes
  // none.
  Editor editor{screen, keyboard, buffer, position, std::min(limit, room)};
  for (;;) {
    // A terminal that is not drawn on sees the typed keys as a line.
    followPlainRow(screen, position.row);
    showCursor(editor);
    Outcome outcome = actOn(editor, readKey(keyboard));
    while (outcome == Outcome::rejected) {
      // From a terminal, a burst of wrong keys costs one beep, as the rest is thrown away. Piped
      // keys are kept, so there each wrong one beeps.
      discardTypeAhead(keyboard);
      soundBell(screen);
      outcome = actOn(editor, readKey(keyboard));
    }
    if (outcome == Outcome::enter || outcome == Outcome::escape) {
      endPlainRow(screen);
      placeCursor(screen, kCursorHidden, ScreenPosition{screen.cursorRow, screen.cursorColumn});
      return outcome == Outcome::enter ? kEnter : kEscape;
    }
  }
}

UpdateChoice readUpdateChoice(Screen& screen, Keyboard& keyboard) {
  for (;;) {
    const Key key = readKey(keyboard);
    if (key.resized) {
      // This also takes the note of the resize; left in place, it would wake the next read at
      // once.
      followTerminalSize(screen);
      continue;
    }
    if (const std::optional<UpdateChoice> choice = updateChoiceOf(key)) return *choice;
    soundBell(screen);
  }
}

}  // namespace telvorin
