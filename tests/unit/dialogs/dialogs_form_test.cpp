#include <gtest/gtest.h>

#include "console/crt.h"
#include "console/lineinput.h"
#include "dialogs/form.h"
#include "tests/unit/dialogs/dialogs_test_util.h"

namespace zentril {
namespace {

using testing::DialogTest;

class FormTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    EchoTyping = true;
    ReplaceOnFirstKey = true;
  }
  // Three fields: a name, an age of at most 3 characters, a colour chosen
  // from a list; returns the key that ended the form.
  uint8_t Run(std::string_view keys, bool edit = true) {
    nome_ = "Ana";
    idade_ = "30";
    cor_ = "";
    Keys(keys);
    GotoXY(1, 4);
    FormStart();
    FormAddField("", "Nome", &nome_, 20);
    FormAddField("", "Idade", &idade_, 3);
    FormAddChoiceField("", "Cor", &cor_, "azul|verde|roxo", 10);
    return FormRun(edit);
  }
  std::string nome_, idade_, cor_;
};

struct FormCase {
  const char* keys;
  bool edit;
  int ended;
  const char* nome;
  const char* idade;
  const char* cor;
};

TEST_F(FormTest, KeysMoveBetweenFieldsAndEveryValueLands) {
  const FormCase cases[] = {
      {"Bia<Enter>42<Esc>", true, 27, "Bia", "42", ""},
      {"<Tab><Down>xyz<Up><Up>Eva<PgDn>", true, 81, "Eva", "30", "xyz"},
      {"<End>s<C-Down>roxo<C-Up><PgUp>", true, 73, "Anas", "30", "roxo"},
      // Past the last field and before the first: a beep, the next key decides.
      {"<Enter><Enter><Enter><Up>verde<Enter><Esc>", true, 27, "Ana", "30", "verde"},
      {"<Up><Down>Rui<Esc>", true, 27, "Rui", "30", ""},
      // The age field takes at most 3 characters.
      {"<Down>12345<Esc>", true, 27, "Ana", "123", ""},
      // F9 offers the choices of a field that has them; elsewhere it only
      // ends that field's editing and the same field goes on.
      {"<Down><Down><F9><Down><Enter><Esc>", true, 27, "Ana", "30", "verde"},
      {"<Down><Down><F9><Esc><Esc>", true, 27, "Ana", "30", ""},
      {"<F9>Lia<Esc>", true, 27, "Lia", "30", ""},
      // Viewing only: typing changes nothing.
      {"zz<Down>9<Esc>", false, 27, "Ana", "30", ""},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Run(c.keys, c.edit), c.ended);
    EXPECT_EQ(nome_, c.nome);
    EXPECT_EQ(idade_, c.idade);
    EXPECT_EQ(cor_, c.cor);
  }
}

TEST_F(FormTest, DrawsLabelsAndValuesAndSpeaksEachField) {
  TextAttr = 0x07;
  SnapshotOnKeys();
  Run("<Down><Esc>");
  // Labels right-aligned in 28 columns on background 4, values from column 29.
  EXPECT_EQ(Row(4), std::string(23, ' ') + "Nome Ana");
  EXPECT_EQ(Row(5), std::string(22, ' ') + "Idade 30");
  EXPECT_EQ(Row(6), std::string(24, ' ') + "Cor");
  EXPECT_EQ(ScreenAttr(1, 4) >> 4, 4);
  EXPECT_EQ(ScreenAttr(29, 4) >> 4, 0);
  EXPECT_EQ(ShotAttr(29, 5) & 0x0F, 14);  // the field being edited stands out
  EXPECT_EQ(WhereY(), 7);                  // the cursor ends below the form
  EXPECT_EQ(Log(), "speak Nome|speak Ana|speak Idade|speak 30");
}

TEST_F(FormTest, ScrollsWhenTheFieldsDoNotFit) {
  std::vector<std::string> values(10);
  Keys("<C-Down><C-Up><Esc>");
  SnapshotOnKeys();
  GotoXY(1, 20);
  FormStart();
  for (int i = 0; i < 10; ++i) FormAddField("", "Campo " + std::to_string(i + 1), &values[static_cast<size_t>(i)], 5);
  FormRun(true);
  // Back on the first field the form is drawn from row 20 again.
  EXPECT_EQ(ShotRow(20).substr(0, 28), std::string(20, ' ') + "Campo 1");
  EXPECT_EQ(ShotRow(25).substr(0, 28), std::string(20, ' ') + "Campo 6");
  // At the last field it had scrolled so that field 10 stood on row 25.
  Keys("<C-Down><Esc>");
  GotoXY(1, 20);
  FormStart();
  for (int i = 0; i < 10; ++i) FormAddField("", "Campo " + std::to_string(i + 1), &values[static_cast<size_t>(i)], 5);
  FormRun(true);
  EXPECT_EQ(ShotRow(25).substr(0, 28), std::string(19, ' ') + "Campo 10");
  EXPECT_EQ(ShotRow(20).substr(0, 28), std::string(20, ' ') + "Campo 5");
}

TEST_F(FormTest, ReserveLinesMakesRoomBelowTheCursor) {
  GotoXY(7, 24);
  ReserveLines(5);
  EXPECT_EQ(WhereX(), 7);
  EXPECT_EQ(WhereY(), 20);  // the screen scrolled up four rows to give five
}

}  // namespace
}  // namespace zentril
