// The data, descriptor, file and diagnostic commands run as scripts: the
// messages of their failures, and the values they leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "commands/screencmds.h"
#include "tests/common/small_disk.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/engine/engine_fixture.h"

namespace zentril {
namespace {

class CommandsTest : public EngineTest {
 protected:
  void TearDown() override { SetForegroundTitleSource(nullptr); }
  // Runs the lines; returns whether the run finished and what was written.
  std::string runCapturing(const std::vector<std::string>& lines, bool& ok) {
    ::testing::internal::CaptureStdout();
    ok = run(lines);
    return ::testing::internal::GetCapturedStdout();
  }
};

struct ErrorCase {
  std::vector<std::string> lines;
  const char* message;
};

TEST_F(CommandsTest, FailuresReportTheirMessageAndStopTheScript) {
  const ErrorCase cases[] = {
      {{"SOMA NOVA 1"}, "O primeiro operando do comando SOMA não é inteiro"},
      {{"SEJA A 'A12'", "MULTIPLICA A 2"}, "O primeiro operando do comando MULTIPLICA não é inteiro"},
      {{"SEJA A 1", "SUBTRAI A 'x'"}, "O segundo operando do comando SUBTRAI deve ser inteiro"},
      {{"SEJA A [1]", "DIVIDE A 2"}, "O primeiro operando do comando DIVIDE não é inteiro"},
      {{"CONCATENA A LISTA 'x'"}, "Esperava uma lista para concatenar"},
      {{"CONCATENA NOVA 'x'"}, "O comando CONCATENA aplica-se a cadeias"},
      {{"COPIA A 'abc' 'x' 2"}, "Operandos inválidos para o comando COPIA"},
      {{"SEJA S 'abc'", "SUBSTITUI S 'a' FALHA"}, "Esperava três cadeias como argumentos para o comando SUBSTITUI"},
      {{"TROCA NOVA 'x' 1 2"}, "A variável especificada não contém uma cadeia"},
      {{"SEJA S 'abc'", "TROCA S 'x' 'a' 2"}, "O quarto e quinto argumentos deveriam ser inteiros"},
      {{"SEPARA L 'a,b'"}, "Esperava uma cadeia e um separador para o comando SEPARA"},
      {{"SEJA L [1]", "ANEXA L 2"}, "O comando ANEXA espera listas como argumentos"},
      {{"SEJA L [1]", "ANEXA L"}, "O comando ANEXA espera listas como argumentos"},
      {{"PROCURA P 'x' 0 1"}, "O segundo argumento deveria ser uma LISTA"},
      {{"SEJA L [1]", "PROCURA P L 'a' 1"}, "O terceiro argumento deveria ser a posição na lista"},
      {{"SEJA L [1]", "PROCURA P L 0 [1]"}, "O comando PROCURA busca apenas inteiros ou cadeias na lista"},
      {{"SEJA L [1]", "PROCURA P L 0 1 PARCIAL"},
       "Os modificadores PARCIAL ou MAIUSC aplicam-se apenas à busca de cadeias na lista"},
      {{"SEJA L 1", "ORDENA L"}, "Esperava uma lista para ordenar"},
      {{"SEJA S 'x'", "CONVERTE S EM URL"}, "Esperava DE ou PARA"},
      {{"SEJA S 'x'", "CONVERTE S PARA 1"}, "Esperava o código de conversão"},
      {{"SEJA S 'x'", "CONVERTE S PARA BASE32"}, "Código de conversão desconhecido: BASE32"},
      {{"ABRE 1 'x'"}, "Esperava um descritor de arquivo"},
      {{"ABRE #16 'x'"}, "Descritor de arquivo inválido"},
      {{"ABRE #-1 'x'"}, "Descritor de arquivo inválido"},
      {{"ABRE #1 ''"}, "Esperava um nome de arquivo"},
      {{"ABRE #1 'scripts/Navore.ini'", "ABRE #1 'scripts/Navore.ini'"}, "O descritor #1 já está aberto"},
      {{"ABRE #2 'nao/existe.txt'"}, "Erro na abertura do arquivo nao/existe.txt"},
      {{"ABRE #2 'tests'"}, "Erro na abertura do arquivo tests"},
      {{"BUSCA A PROXIMO"}, "Uso indevido do modificador PRÓXIMO"},
      {{"BUSCA A 12"}, "Esperava cadeia com padrão de busca"},
      {{"RENOMEIA 'a' ''"}, "Esperava dois nomes de arquivos para o comando RENOMEIA"},
      {{"REPLICA 'a'"}, "Esperava nomes de arquivos para o comando REPLICA"},
      {{"REMOVE 1"}, "Esperava um nome de arquivo"},
      {{"REMOVE 'nao_existe.txt'"}, "Erro no apagamento do arquivo nao_existe.txt"},
      {{"DIR APAGA 'x'"}, "Esperava CRIA, REMOVE ou TROCA"},
      {{"DIR CRIA ''"}, "Esperava um nome"},
      {{"DIR TROCA 'nao_existe'"}, "Erro no processamento do diretório nao_existe"},
      {{"VERSAO ''"}, "Esperava uma cadeia com o número da versão"},
      {{"AJUDA 12"}, "Esperava o nome de um comando"},
      {{"CONECTA #1 '' 80"}, "Esperava cadeia com endereço do servidor"},
      {{"SERIAL #1 0"}, "Esperava número da porta serial"},
  };
  // Each case checks three things: the run returns false, the output does not contain "deveria
  // terminar", and the output does contain the case's message.
  for (const ErrorCase& c : cases) {
    // SetUp is called again for each case so that variables and open descriptors left by an
    // earlier case do not change the next one; for example, the case that opens #1 twice would
    // otherwise meet a #1 already open.
    SetUp();
    bool ok = true;
    const std::string out = runCapturing(c.lines, ok);
    // The last script line is streamed into each failed expectation so that a broken case can be
    // found in the table.
    EXPECT_FALSE(ok) << c.lines.back();
    EXPECT_EQ(out.find("deveria terminar"), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.lines.back() << "\n" << out;
  }
}

// Unlike the table above, these print a message and the script still finishes; the text after the
// message, such as "segue", is the output of the line that ran after it.
TEST_F(CommandsTest, ReportsThatDoNotStopTheScript) {
  const ErrorCase cases[] = {
      {{"SEJA D 7", "DIVIDE D 0", "ESCREVE 'D=' D"}, "Divisão por zero evitada\nD=7"},
      {{"VERSAO 7", "ESCREVE 'segue'"}, "Cuidado: a versão corrente deste interpretador é 6.3\nsegue"},
      {{"VERSAO '6,4'", "ESCREVE 'segue'"}, "6,4 não é um número válido de versão\nsegue"},
      {{"AJUDA NADA", "ESCREVE 'segue'"}, "Ajuda não encontrada para o comando NADA\nsegue"},
      {{"SEJA L DIRETORIO('.', 'X')", "ESCREVE TIPO(L)"}, "DIRETÓRIO: X\nlista"},
      {{"REMOVE 'nao_existe.txt' &", "RENOMEIA 'nao_a' 'nao_b' &", "REPLICA 'nao_a' 'nao_b' &",
        "DIR TROCA 'nao_existe' &", "ESCREVE 'segue'"},
       "segue"},
  };
  for (const ErrorCase& c : cases) {
    // The fixture is set up again so each case starts with fresh variables, as in the failure
    // table.
    SetUp();
    bool ok = false;
    const std::string out = runCapturing(c.lines, ok);
    EXPECT_TRUE(ok) << c.lines.back() << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.lines.back() << "\n" << out;
  }
}

// '6.3', 6 and ' 6.30 ' (surrounding spaces, trailing zero) are all accepted as no newer than the
// current version, so the only output is the ESCREVE line.
TEST_F(CommandsTest, VersaoIsQuietUpToTheCurrentVersion) {
  bool ok = false;
  EXPECT_EQ(runCapturing({"VERSAO '6.3'", "VERSAO 6", "VERSAO ' 6.30 '", "ESCREVE 'sem aviso'"}, ok), "sem aviso\n");
  EXPECT_TRUE(ok);
}

// CHECA stores the status of the most recent operation: a failed open or a CONTEUDO of a missing
// file leaves 1, and a successful open or LE leaves 0. MUDO keeps the failed ABRE from stopping
// the script, and OBSERVA TECLADO is expected to give 0 here.
TEST_F(CommandsTest, ChecaSeesTheStatusOfTheLastOperation) {
  ASSERT_TRUE(run({"ABRE MUDO #3 'nao_existe.txt'", "CHECA $S1", "ABRE MUDO #3 'scripts/Navore.ini'",
                   "CHECA $S2", "LE #3 L", "CHECA $S3", "FECHA #3", "SEJA C CONTEUDO('nao_existe.txt')",
                   "CHECA $S4", "OBSERVA TECLADO $K"}));
  // var evaluates an expression after the run, so the printed list shows the five statuses in the
  // order they were taken.
  EXPECT_EQ(var("[$S1, $S2, $S3, $S4, $K]"), "[1, 0, 0, 1, 0]");
}

// The window in front as the desktop reports it: the wanted window comes up
// after the second look.
int titleLooks = 0;
// Each call increments titleLooks. Calls one and two return the desktop's title, and the third and
// later calls return the wanted window's title.
std::string TitleAfterTwoLooks() {
  return ++titleLooks > 2 ? "Documento - Bloco de Anota\xe7\xf5" "es" : "\xc1rea de trabalho";
}

TEST_F(CommandsTest, EsperaWatchesTheForegroundTitleUntilItShows) {
  // ESPERA reads titles from this function instead of the real desktop; TearDown removes it again.
  SetForegroundTitleSource(TitleAfterTwoLooks);
  // The counter is global, so it is reset before each ESPERA to count only that wait's looks.
  titleLooks = 0;
  // ESPERA 5 waits up to five seconds for a title matching the pattern; once it matches, CHECA
  // gives 0.
  ASSERT_TRUE(run({"ESPERA 5 'bloco de anotaÇÕes'", "CHECA $ACHOU"}));
  EXPECT_EQ(titleLooks, 3);  // looked three times, 500 ms apart, then stopped
  titleLooks = 0;
  // No title ever matches 'Calculadora', so the wait ends after one second and CHECA gives 1.
  ASSERT_TRUE(run({"ESPERA 1 'Calculadora'", "CHECA $NAO"}));
  EXPECT_EQ(titleLooks, 2);  // two looks a second, then the time ran out
  SetForegroundTitleSource(nullptr);
  EXPECT_EQ(var("[$ACHOU, $NAO]"), "[0, 1]");
}

// Covers three cases. RENOMEIA onto an existing file fails instead of overwriting it. REPLICA from
// a missing source fails and leaves the target unchanged. REPLICA of a file onto itself succeeds
// and keeps its contents.
TEST_F(CommandsTest, RenameNeverReplacesAndCopyLeavesTheTargetOnFailure) {
  const testing::TempFolder folder("cmd-files");
  const std::string& dir = folder.path();
  std::ofstream(dir + "/a.txt") << "AAA";
  std::ofstream(dir + "/b.txt") << "BBB";
  // d opens a quoted path and each file name closes the quote, so d + "a.txt'" yields
  // '<dir>/a.txt'.
  const std::string d = "'" + dir + "/";
  EXPECT_FALSE(run({"RENOMEIA " + d + "a.txt' " + d + "b.txt'"}));
  EXPECT_FALSE(run({"REPLICA " + d + "falta.txt' " + d + "b.txt'"}));
  EXPECT_TRUE(run({"REPLICA " + d + "a.txt' " + d + "a.txt'"}));
  // CONTEUDO gives the file as a list of its lines, so a file holding AAA reads as [AAA].
  EXPECT_TRUE(run({"SEJA $A CONTEUDO(" + d + "a.txt')", "SEJA $B CONTEUDO(" + d + "b.txt')"}));
  EXPECT_EQ(var("[$A, $B]"), "[[AAA], [BBB]]");
  // A successful copy replaces the target's contents with the source's.
  EXPECT_TRUE(run({"REPLICA " + d + "a.txt' " + d + "b.txt'", "SEJA $B CONTEUDO(" + d + "b.txt')"}));
  EXPECT_EQ(var("$B"), "[AAA]");
  // Nothing but the two files is left behind (no temporary copies).
  size_t files = 0;
  // Counting directory entries shows that no copy or rename left an extra file behind.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 2u);
}

// ABREARQ mode 'E' opens #7 for writing. Comma-separated values are joined with a space and end
// with CR LF, giving "um 2\r\n". With "&", ESCREVE writes no line end, so the file ends in "tres".
TEST_F(CommandsTest, AFileWrittenIsCompleteAfterFecha) {
  const testing::TempFolder folder("cmd-escreve");
  const std::string path = folder / "escreve.txt";
  ASSERT_TRUE(run({"SEJA R ABREARQ(#7, '" + path + "', 'E')", "ESCREVE #7 'um', 2", "ESCREVE #7 'tres' &",
                   "FECHA #7"}));
  // The file is read in binary mode so the CR LF is compared exactly as written.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "um 2\r\ntres");
}

// REPLICA refuses anything that is not a regular file and names the offending path. A device, a
// FIFO and a directory are tried as the source, and a FIFO is tried as the target.
TEST_F(CommandsTest, ReplicaCopiesOnlyRegularFiles) {
  const testing::TempFolder folder("cmd-replica");
  const std::string file = folder / "a.txt";
  const std::string absent = folder / "b.txt";
  std::ofstream(file) << "AAA";
  const std::string fifo = folder / "fila";
  // Creates a named pipe with owner read/write permission to act as a non-regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string from, to, culprit;
  } cases[] = {
      {"/dev/zero", absent, "/dev/zero"},  // would fill the disk
      {fifo, absent, fifo},                // would wait for a writer
      {folder.path(), absent, folder.path()},
      {file, fifo, fifo},  // would be replaced by a regular file
  };
  for (const auto& c : cases) {
    const std::string line = "REPLICA '" + c.from + "' '" + c.to + "'";
    // Starts true so the expectation depends on the value runCapturing assigns.
    bool ok = true;
    const std::string out = runCapturing({line}, ok);
    EXPECT_FALSE(ok) << line;
    EXPECT_NE(out.find("Não é um arquivo comum: " + c.culprit), std::string::npos) << out;
    EXPECT_TRUE(run({line + " &"})) << line;  // "&" lets the script go on
  }
  // After all cases, the FIFO is still a FIFO (not replaced by a regular file) and the absent
  // target was never created.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_FALSE(std::filesystem::exists(absent));
}

// ABREARQ with 'A' on a missing file returns 0, sets status 1 and creates nothing. ABRE creates
// the file, and a later ABREARQ 'A' returns 1 and appends after the existing line.
TEST_F(CommandsTest, AbrearqAppendsOnlyToAFileThatExistsAndAbreCreatesIt) {
  const testing::TempFolder folder("cmd-anexa");
  const std::string path = folder / "log.txt";
  ASSERT_TRUE(run({"SEJA $R1 ABREARQ(#5, '" + path + "', 'A')", "CHECA $S1"}));
  EXPECT_EQ(var("[$R1, $S1]"), "[0, 1]");
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(run({"ABRE #5 '" + path + "' &", "ESCREVE #5 'um'", "FECHA #5", "SEJA $R2 ABREARQ(#5, '" + path + "', 'A')",
                   "ESCREVE #5 'dois'", "FECHA #5", "SEJA $C CONTEUDO('" + path + "')"}));
  // CONTEUDO lists both lines, showing that the second open added to the file rather than emptying
  // it.
  EXPECT_EQ(var("[$R2, $C]"), "[1, [um, dois]]");
}

TEST_F(CommandsTest, ChecaTellsEveryLostLineAndTheOldFileSurvivesAFullDisk) {
  // A small mounted disk lets the writes run out of space; the test is skipped where it cannot be
  // mounted.
  testing::SmallDisk disk(64);
  if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
  const std::string target = disk / "dados.txt";
  std::ofstream(target) << "velho";
  bool ok = true;
  // The script writes 300 lines of about 500 characters each, more than the disk is expected to
  // hold. Each line's CHECA status is collected in $L in write order.
  const std::string out = runCapturing({"SEJA R ABREARQ(#6, '" + target + "', 'E')", "$L := []",
                                        "PARA I DE 1 A 300", "  ESCREVE #6 I, '" + std::string(500, 'x') + "'",
                                        "  CHECA S", "  SEJA X INSERE($L, 100000, S)", "FIM PARA", "FECHA #6"},
                                       ok);
  EXPECT_FALSE(ok);
  // The lost data is reported when the file is closed, and that failure stops the script.
  EXPECT_NE(out.find("Erro no fechamento do arquivo #6"), std::string::npos) << out;
  // The statuses: the lines that fitted, then every line after them lost.
  const std::string statuses = var("$L");
  // The first '1' in the printed list marks the first lost line. An index above 1 means at least
  // one line fitted before it: "[0, 0, 1, 1]" gives index 7, while "[1, ..." gives 1 and fails.
  const size_t firstLost = statuses.find('1');
  ASSERT_NE(firstLost, std::string::npos) << statuses;
  EXPECT_GT(firstLost, 1u) << statuses;
  // No '0' may follow the first '1': once a line is lost, every later line reports lost too.
  EXPECT_EQ(statuses.find('0', firstLost), std::string::npos) << statuses;
  std::ifstream in(target);
  // The target keeps "velho" because the new contents replace it only on a successful close.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "velho");

  // A copy that does not fit says so and leaves the old file too.
  const testing::TempFolder source("cmd-fonte");
  // 200 * 1024 = 204800 bytes of 'g', a source the test expects not to fit on the disk.
  std::ofstream(source / "grande.txt") << std::string(200 * 1024, 'g');
  const std::string copy = runCapturing({"REPLICA '" + (source / "grande.txt") + "' '" + target + "'"}, ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(copy.find("Erro na escrita do arquivo " + target), std::string::npos) << copy;
  std::ifstream again(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "velho");
  // Exactly one entry, dados.txt, is left on the disk: the failed write and copy left no partial
  // file.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(disk.path())) ++files;
  EXPECT_EQ(files, 1u);
}

// On a read-only disk, ABRE, REMOVE and DIR CRIA each fail with their own message. ABREARQ returns
// 0 without stopping the script, and REPLICA fails without touching the source.
TEST_F(CommandsTest, AReadOnlyDiskGivesEachCommandsMessage) {
  testing::SmallDisk disk(64);
  if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
  const std::string d = disk.path() + "/";
  std::ofstream(d + "dados.txt") << "velho";
  // Made read-only only after dados.txt is written, so the file exists for every case.
  ASSERT_TRUE(disk.makeReadOnly());
  const ErrorCase cases[] = {
      {{"ABRE #3 '" + d + "dados.txt' &"}, "Erro na abertura do arquivo "},
      {{"REMOVE '" + d + "dados.txt'"}, "Erro no apagamento do arquivo "},
      {{"DIR CRIA '" + d + "pasta'"}, "Erro no processamento do diretório "},
  };
  for (const ErrorCase& c : cases) {
    bool ok = true;
    const std::string out = runCapturing(c.lines, ok);
    EXPECT_FALSE(ok) << c.lines[0];
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // MUDO keeps the failing ABRE from stopping the script. CHECA then shows status 1 after both the
  // ABRE and the ABREARQ, and ABREARQ itself returns 0.
  ASSERT_TRUE(run({"ABRE MUDO #3 '" + d + "dados.txt' &", "CHECA $S1", "SEJA $R ABREARQ(#3, '" + d + "dados.txt', 'E')",
                   "CHECA $S2"}));
  EXPECT_EQ(var("[$S1, $R, $S2]"), "[1, 0, 1]");
  // The source is readable but no copy can be created on the read-only disk.
  EXPECT_FALSE(run({"REPLICA '" + d + "dados.txt' '" + d + "copia.txt'"}));
  std::ifstream in(d + "dados.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "velho");
}

// Besides one entry per word, the manual has two about the system as a whole,
// named in the interactive greeting.
TEST_F(CommandsTest, ManualHasAnEntryWithAnExampleForEveryWord) {
  // The manual is read from the source tree through ZENTRIL_SOURCE_DIR, not from the working
  // directory.
  std::ifstream in(std::string(ZENTRIL_SOURCE_DIR) + "/data/manual/zt.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> names;
  std::vector<bool> hasExample;
  for (std::string line; std::getline(in, line);) {
    // A line starting "== " opens an entry. Its first word is the entry's name, and the text after
    // the following space is its description.
    if (line.rfind("== ", 0) == 0) {
      const std::string rest = line.substr(3);
      names.push_back(rest.substr(0, rest.find(' ')));
      hasExample.push_back(false);
      // The rest must be longer than the name plus one space; "== SOMA" or "== SOMA " alone fails
      // for lack of description.
      EXPECT_GT(rest.size(), names.back().size() + 1) << "no description for " << names.back();
    } else if (!names.empty() && line.find("Exemplo:") != std::string::npos) {
      // Marks the current entry, the last one pushed, as having an example once any of its lines
      // contains "Exemplo:".
      hasExample.back() = true;
    }
  }
  // A set with as many members as the list means no name appears twice.
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
  const std::set<std::string> general{"LINGUAGEM", "TECLAS"};
  for (const std::string& g : general) EXPECT_EQ(distinct.count(g), 1u) << g;
  // The expected total is 83 + 28 + 2 = 113 entries.
  EXPECT_EQ(names.size(), 83u + 28u + general.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (general.count(names[i])) continue;
    // Every name other than the two general entries must resolve to a command kind or a Native
    // entry, and must have an example.
    const SymtbEntry* e = symResolve(0, nullptr, names[i]);
    EXPECT_TRUE(e && (isCommandKind(e->kind) || e->kind == SymKind::Native)) << names[i];
    EXPECT_TRUE(hasExample[i]) << names[i];
  }
}

// "Did you mean": one slip in a short word, two in a longer one; a swap of
// neighbours is one slip; exact names, far words and two-letter words get
// nothing.
TEST(NearestCommand, SuggestsOnlyCloseNames) {
  // Worked cases against nearestCommand. "ESCRVE" lacks one letter of ESCREVE, "ESCERVE" swaps two
  // neighbours, "ESCREVER" has one extra letter, "ENQUATNO" swaps neighbours, "PRA" lacks one
  // letter and "FIN" changes one. "XY" and "SX" are two letters long, and "" and "FOO" are also
  // expected to give nothing.
  const struct {
    const char* word;
    const char* expected;
  } cases[] = {
      {"ESCRVE", "ESCREVE"},  {"ESCERVE", "ESCREVE"}, {"ESCREVER", "ESCREVE"}, {"ENQUATNO", "ENQUANTO"},
      {"PRA", "PARA"},        {"FIN", "FIM"},         {"ESCREVE", ""},         {"FOO", ""},
      {"XY", ""},             {"SX", ""},             {"", ""},                {"TOTALMENTEOUTRA", ""},
  };
  // An empty string means no suggestion.
  for (const auto& c : cases) EXPECT_EQ(nearestCommand(c.word), c.expected) << c.word;
}

}  // namespace
}  // namespace zentril
