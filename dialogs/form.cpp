// Keys: Tab, Enter and Down go to the next field, Up to the previous one,
// Ctrl+Up and Ctrl+Down to the first and the last; Esc, PgUp and PgDn end
// the form; F9 offers a field's choices. Past either end a beep, and the
// next key decides. Every field is written back however the form ends.
#include "dialogs/form.h"

#include <algorithm>
#include <vector>

#include "console/crt.h"
#include "console/lineinput.h"
#include "dialogs/popupmenu.h"
#include "dialogs/window.h"
#include "platform/keycodes.h"
#include "speech/speech.h"

namespace zentril {

namespace {

constexpr int kLabelColumns = 28;
constexpr int kValueColumn = 29;
// Labels fill columns 1 to 28 and values start at 29. The widest shown value stops one column
// before the screen's last column.
constexpr int kShownMax = ScreenCols - 1 - kLabelColumns;  // 51

// One form field: its edited value, at most `width` characters, its choices joined by '|', and the
// string it is written back to (nowhere when null).
struct TCampo {
  std::string name;
  std::string label;
  std::string value;
  std::string choices;
  int width = 0;
  uint8_t type = 0;
  std::string* destination = nullptr;
};

// The one form being built, shared by FormStart, the FormAdd functions and FormRun through
// TheForm; `top` is the screen row of the first field.
struct Form {
  std::vector<TCampo> fields;
  int top = 1;
};

Form& TheForm() {
  static Form form;
  return form;
}

// A field wider than kShownMax is edited in a view of kShownMax columns.
int Shown(const TCampo& f) { return std::clamp(f.width, 1, kShownMax); }

std::string LabelText(const std::string& label) {
  const std::string text = label + " ";
  // The label plus one blank, right-aligned in 28 columns; a longer one is cut. Example: "Nome" →
  // 23 blanks, then "Nome ".
  if (static_cast<int>(text.size()) >= kLabelColumns) return text.substr(0, kLabelColumns);
  return std::string(static_cast<size_t>(kLabelColumns) - text.size(), ' ') + text;
}

void DrawLabel(const TCampo& f, int row) {
  // The current foreground with background bits 0x40.
  PutText(1, row, LabelText(f.label), static_cast<uint8_t>((TextAttr & 0x0F) | 0x40));
}

void DrawValue(const TCampo& f, int row, uint8_t attr) {
  PutText(kValueColumn, row, Padded(f.value, Shown(f)), attr);
}

// Field b (1-based) sits on row top + b - 1, moved up by the scroll. Example: top 5, b 3, scroll 1
// → row 6.
int RowOf(const Form& form, int b, int scroll) { return form.top + b - scroll - 1; }

void DrawForm(const Form& form, int scroll) {
  const uint8_t plain = static_cast<uint8_t>(TextAttr & 0x0F);  // background 0
  for (int b = 1; b <= static_cast<int>(form.fields.size()); ++b) {
    const int row = RowOf(form, b, scroll);
    // Fields scrolled above `top` or below the screen are not drawn.
    if (row < form.top || row > ScreenRows) continue;
    const TCampo& f = form.fields[static_cast<size_t>(b - 1)];
    DrawLabel(f, row);
    DrawValue(f, row, plain);
    const int after = kValueColumn + Shown(f);
    // Blanks out the row after the value, so nothing drawn there earlier remains.
    if (after <= ScreenCols) PutText(after, row, std::string(static_cast<size_t>(ScreenCols - after + 1), ' '), plain);
  }
}

std::vector<std::string> SplitChoices(const std::string& choices) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t bar = choices.find('|', at);
    // Example: "a||b" gives "a", "" and "b".
    out.push_back(choices.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return out;
}

// The field's choices in a pop-up menu at the cursor column and the
// field's row, moved up when needed; the chosen one becomes the value.
void OfferChoices(TCampo& f, int row) {
  const std::vector<std::string> choices = SplitChoices(f.choices);
  int longest = 1;
  for (const std::string& c : choices) longest = std::max(longest, static_cast<int>(c.size()));
  const int height = std::min(static_cast<int>(choices.size()), ScreenRows);
  // The top row is lowered only as far as needed for the menu's bottom to stay on screen.
  PopupCreate(CursorScreenX(), std::min(row, ScreenRows - height + 1), longest, 5, height);
  for (const std::string& c : choices) PopupAdd("", c);
  // The chosen text is cut to the field's width.
  if (PopupRun() > 0) f.value = PopupChosenText.substr(0, static_cast<size_t>(f.width));
}

bool AddField(std::string_view name, std::string_view label, std::string* destination, std::string_view choices,
              int width) {
  Form& form = TheForm();
  if (static_cast<int>(form.fields.size()) >= kFormMaxFields) return false;
  TCampo f;
  f.name = name;
  f.label = label;
  f.width = std::max(width, 1);
  // The field starts with the destination's text cut to the width.
  f.value = destination ? destination->substr(0, static_cast<size_t>(f.width)) : std::string();
  f.choices = choices;
  f.destination = destination;
  form.fields.push_back(std::move(f));
  return true;
}

}  // namespace

void FormStart() {
  Form& form = TheForm();
  form.fields.clear();
  form.top = CursorScreenY();
}

bool FormAddField(std::string_view name, std::string_view label, std::string* destination, int width) {
  return AddField(name, label, destination, "", width);
}

bool FormAddChoiceField(std::string_view name, std::string_view label, std::string* destination,
                        std::string_view choices, int width) {
  return AddField(name, label, destination, choices, width);
}

uint8_t FormRun(bool edit) {
  Form& form = TheForm();
  WholeScreen whole;
  const int count = static_cast<int>(form.fields.size());
  // How far the form scrolls at most, so that the last field reaches the bottom row. Example: top
  // 20, 10 fields, 25 rows → 4, and field 10 lands on row 25.
  const int maxScroll = std::max(count + form.top - ScreenRows - 1, 0);
  int scroll = 0;
  DrawForm(form, scroll);
  DiscardTypeAhead();
  int current = 1;
  uint8_t code = 0;
  bool extended = false;
  for (bool finished = false; !finished;) {
    // Current 0 or count + 1 means past an end: the cursor waits on the first or last field's row,
    // it beeps, and the next key is read without editing anything.
    if (current < 1 || current > count) {
      const int row = current < 1 ? form.top : std::min(RowOf(form, count, scroll), ScreenRows);
      PutCursor(1, row);
      Beep();
      const DialogKey k = ReadDialogKey();
      code = k.code;
      extended = k.extended;
    } else {
      TCampo& f = form.fields[static_cast<size_t>(current - 1)];
      const int row = RowOf(form, current, scroll);
      DrawLabel(f, row);
      const uint8_t attr = TextAttr;
      // The edited value is drawn in colour 14, then redrawn below in the saved attribute.
      TextColor(14);
      DrawValue(f, row, static_cast<uint8_t>(TextAttr & 0x0F));
      Announce(f.name, f.label);
      // The label is heard in full before the value is spoken.
      WaitSpeech();
      if (!f.value.empty()) Speak(f.value);
      code = EditField(f.value, kValueColumn, row, f.width, Shown(f), edit);
      TranscriptWrite("\n");  // the editor copies the field's text: one field a line
      // The editor pads and trims by itself; the value keeps no trailing blanks.
      f.value.erase(f.value.find_last_not_of(' ') + 1);
      // Only these five keys count as plain. Ctrl+Enter and Ctrl+B neither move nor end the form,
      // so the same field is edited again.
      extended = !(code == key::Tab || code == key::Enter || code == key::Esc || code == key::CtrlEnter ||
                   code == key::Ctrl('B'));
      if (extended && code == key::F9 && !f.choices.empty()) {
        PutCursor(kValueColumn, row);
        OfferChoices(f, row);
      }
      TextAttr = attr;
      DrawValue(f, row, static_cast<uint8_t>(TextAttr & 0x0F));
    }
    if (!extended) {
      if (code == key::Tab || code == key::Enter) ++current;
      else if (code == key::Esc) finished = true;
    } else {
      switch (code) {
        case key::Down: ++current; break;
        case key::Up: --current; break;
        case key::CtrlUp: current = 1; break;
        case key::CtrlDown: current = count; break;
        case key::PageUp: case key::PageDown: finished = true; break;
        default: break;
      }
    }
    // One step past either end is allowed: Down on the last field reaches count + 1 and beeps, and
    // Up from there returns to the last field.
    current = std::clamp(current, 0, count + 1);
    // The field to keep on screen. The form scrolls one row at a time, redrawing each time, until
    // that field's row is visible.
    const int target = std::clamp(current, 1, std::max(count, 1));
    while (RowOf(form, target, scroll) > ScreenRows && scroll < maxScroll) DrawForm(form, ++scroll);
    while (RowOf(form, target, scroll) < form.top && scroll > 0) DrawForm(form, --scroll);
  }
  // Every destination receives its value, cut to kFormValueMax, whatever key ended the form.
  for (TCampo& f : form.fields)
    if (f.destination) *f.destination = f.value.substr(0, static_cast<size_t>(kFormValueMax));
  const int after = RowOf(form, count, scroll) + 1;
  // The row after the form lies below the screen, so a CR LF on the bottom row scrolls one line
  // up; the pause keeps it out of the transcript.
  if (after > ScreenRows) {
    PutCursor(1, ScreenRows);
    TranscriptPause quiet;
    WriteBuf("\r\n");
  } else {
    PutCursor(1, after);
  }
  // Emptied so the fields are not run again.
  form.fields.clear();
  return code;
}

// Writing n line feeds scrolls the screen when the cursor is near the bottom; moving back up n
// rows at the same column leaves n rows free below it.
void ReserveLines(int n) {
  if (n <= 0) return;
  const int x = WhereX();
  {
    TranscriptPause quiet;
    WriteBuf("\r");
    for (int i = 0; i < n; ++i) WriteBuf("\n");
  }
  GotoXY(x, WhereY() - n);
}

}  // namespace zentril
