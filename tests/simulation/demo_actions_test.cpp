// The demo's simulation panel run by gkrun from the demo's own scripts and
// places table: the table's rows in registers, the first turn's two
// evaluations, and the outcome that raised the knowledge shown, all read
// from the registers gkrun prints.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<int, int32_t> PrintedRegisters(const std::string& out) {
  std::map<int, int32_t> regs;
  std::istringstream in(out);
  std::string word, eq;
  int n = 0;
  long long v = 0;
  while (in >> word >> n >> eq >> v)
    if (word == "reg" && eq == "=") regs[n] = static_cast<int32_t>(v);
  return regs;
}

TEST(DemoActions, TheFirstTurnThroughGkrun) {
  const std::filesystem::path gkrun = std::filesystem::path(TOOLS_BIN_DIR) / "gkrun";
  if (!std::filesystem::exists(gkrun)) GTEST_SKIP() << "gkrun not built";
  std::string dir = (std::filesystem::temp_directory_path() / "demo-actions-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::filesystem::path demo = std::filesystem::path(SOURCE_ROOT) / "demo";
  const std::filesystem::path game = std::filesystem::path(dir) / "game";
  std::filesystem::create_directories(game / "Dat");
  for (const auto& e : std::filesystem::directory_iterator(demo))
    if (e.path().extension() == ".gks") std::filesystem::copy_file(e.path(), game / e.path().filename());
  std::filesystem::copy(demo / "Dat", game / "Dat", std::filesystem::copy_options::recursive);
  // One turn: the next comes after 180 steps.
  const std::string cmd = "cd '" + dir + "' && '" + gkrun.string() + "' game --steps 30 --regs 150-230 >out.txt 2>err.txt";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  std::ifstream in(dir + "/out.txt");
  std::map<int, int32_t> r = PrintedRegisters(std::string((std::istreambuf_iterator<char>(in)), {}));
  std::filesystem::remove_all(dir);

  // The places table: two rows of 8 words (number, a name of 16 bytes,
  // knowledge gain, stamina change, knowledge needed).
  EXPECT_EQ(r[150], 2);
  EXPECT_EQ(r[151], 8);
  const int32_t library[] = {1, 0, 0, 0, 0, 30, -8, 0}, park[] = {2, 0, 0, 0, 0, 0, 25, 1200};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(r[152 + k], library[k]) << k;
    EXPECT_EQ(r[160 + k], park[k]) << k;
  }
  // Studying, evaluated on knowledge 1000 and a full stamina gauge:
  // 2 x 1000 + 1500; then its outcome, as rolled.
  const int32_t studying[] = {0, 0, -1, 1, 0, 2, 1, 1000, 3500};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r[190 + k], studying[k]) << k;
  const int32_t successes = r[199] & 0xF, score = (r[199] >> 4) & 0xFF;
  ASSERT_LE(successes, 10);
  EXPECT_GE(score, 4 * successes);
  EXPECT_LE(score, 5 * successes + (10 - successes));
  // A gain of 30 over ten trials: 30 a success, (30 + 3) / 4 a failure.
  EXPECT_EQ(r[200], 1000 + 30 * successes + 8 * (10 - successes));
  // The park: offered from knowledge 1200, its chance 5 x knowledge plus the
  // gauge's correction at 920 of 1000 (1500 x (170 / 250)^3, truncated).
  const bool walked = r[200] >= 1200;
  EXPECT_EQ(r[211], walked ? 0 : static_cast<int32_t>(0x80008000u));
  EXPECT_EQ(r[218], 5 * r[200] + 471);
  const int32_t walkSuccesses = r[219] & 0xF;
  const int32_t stamina = 920 + (walked ? 25 * walkSuccesses + 7 * (10 - walkSuccesses) : 0);
  EXPECT_EQ(r[208], stamina < 1000 ? stamina : 1000);
  EXPECT_EQ(r[222], walked ? 2 : 1);
  EXPECT_EQ(r[223], 35);
  EXPECT_EQ(r[224], successes);
}

}  // namespace
