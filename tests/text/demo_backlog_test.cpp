// The demo's backlog going back to a page: opened over the pages, moved to
// an older one, Return loads the newest memory save of that page, and the
// story goes on from it.
#include <gtest/gtest.h>

#include <string>

#include "effects/demo_fixture.h"
#include "support/gkrun_run.h"

namespace {

class DemoBacklog : public demo_test::DemoFolder {
 protected:
  ToolRun Run(int steps, const std::string& regs) {
    return RunGkrun(dir_, "--steps " + std::to_string(steps) + " --box-font --regs " + regs + " --input '" + dir_ +
                              "/input.txt'");
  }
};

TEST_F(DemoBacklog, ReturnGoesBackToTheShownPage) {
  // Pages 1 (with its wait midway), 2, the name kept as it is, 3 and 20;
  // then the wheel opens the backlog at page 20, the up arrow shows page 3.
  const std::string pages =
      "410 key DOWN Return\n412 key UP Return\n470 key DOWN Return\n472 key UP Return\n"
      "590 key DOWN Return\n592 key UP Return\n620 key DOWN Return\n622 key UP Return\n"
      "750 key DOWN Return\n752 key UP Return\n860 wheel 1\n880 key DOWN Up\n882 key UP Up\n";
  Input(pages);
  ToolRun r = Run(890, "181-1002");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 1002), 20) << "the page under the backlog";
  EXPECT_EQ(RegisterOf(r.out, 181), 2) << "the backlog shows the third page passed";
  // Without Return the page under it stays; with it, the shown page comes
  // back and the story goes on from there (page 20 follows again).
  r = Run(930, "1002");
  EXPECT_EQ(RegisterOf(r.out, 1002), 20);
  Input(pages + "900 key DOWN Return\n902 key UP Return\n");
  r = Run(930, "181-1002");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 1002), 3) << "back on page 3";
  Input(pages + "900 key DOWN Return\n902 key UP Return\n1080 key DOWN Return\n1082 key UP Return\n");
  r = Run(1100, "1002");
  EXPECT_EQ(RegisterOf(r.out, 1002), 20) << "and on from it";
}

}  // namespace
