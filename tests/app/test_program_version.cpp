// The version the options dialog shows comes from the executable's version resource.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "app/programversion.h"

namespace {

// The test program itself carries no version resource.
class ProgramVersionEnvironment : public testing::Environment {
 public:
  // Builds the one QCoreApplication before any test and drops it after all of them. The argc and
  // argv are static because QCoreApplication keeps referring to them for as long as it lives.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_program_version";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { m_app.reset(); }

 private:
  std::unique_ptr<QCoreApplication> m_app;
};
// The namespace-scope initializer registers the environment before main runs, and googletest takes
// ownership of the pointer.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ProgramVersionEnvironment);

TEST(ProgramVersion, TheGadgetsVersionResourceHoldsTheProjectVersion) {
  EXPECT_EQ(fileVersionOf(QStringLiteral(QUILLBOX_EXE)), QStringLiteral(QUILLBOX_VERSION));
}

// Reads the running test executable, so the answer here must be empty.
TEST(ProgramVersion, AProgramWithoutAVersionResourceShowsNone) { EXPECT_TRUE(programFileVersion().isEmpty()); }

TEST(ProgramVersion, AFileWithoutAVersionResourceHasNone) {
  // Both a program built without the resource and a path that does not exist give an empty string
  // rather than an error.
  const struct { const char* Path; } cases[] = {{QUILLBOX_NO_RESOURCE_EXE}, {"no-such-file.exe"}};
  for (const auto& c : cases) EXPECT_TRUE(fileVersionOf(QString::fromLatin1(c.Path)).isEmpty()) << c.Path;
}

}  // namespace
