// The form: labelled text fields filled in one after another, each field
// announced as it is reached. FormStart starts a new form at the cursor
// row, the add calls give its fields, FormRun runs it and writes every
// field back into its destination, then lets the fields go.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentril {

constexpr int kFormMaxFields = 200;
constexpr int kFormValueMax = 255;  // a destination holds at most this many characters

void FormStart();
// `destination` is read now (the starting value) and written by FormRun;
// it must outlive the run. `name`: a recorded message announcing the field
// (empty: the label is spoken). False when the form is full.
bool FormAddField(std::string_view name, std::string_view label, std::string* destination, int width);
// `choices`: the allowed values separated by "|", offered with F9.
bool FormAddChoiceField(std::string_view name, std::string_view label, std::string* destination,
                        std::string_view choices, int width);
// `edit` false shows the values without letting them change. Returns the
// key that ended the form (27 Esc, or the extended code of PgUp or PgDn).
uint8_t FormRun(bool edit);

// Makes room for n rows below the cursor: n line ends, then the cursor goes
// back up n rows in its column.
void ReserveLines(int n);

}  // namespace zentril
