// The session kept across restarts: what each state of its file gives back and logs, and what
// keeping and dropping a session leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "companion/SessionStore.hpp"
#include "support/SocketTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

TEST(SessionStore, EachStateOfTheFileGivesASessionOrALine) {
  TempDir folder;
  const std::string path = folder / "state/session.json";
  const SessionStore store(path);
  const Session kept{AwakePolicy{AwakeMode::systemOnly, false, true, false},
                     SessionEnding::after(600), instantFromUnix(1.8e9)};

  struct Case {
    std::string name;
    /// Puts the file in its state.
    std::function<void()> prepare;
    std::optional<Session> loaded;
    /// The start of the one line logged; empty for none.
    std::string line;
  };
  const Case cases[] = {
      {"none", [] {}, std::nullopt, ""},
      {"kept by an earlier run", [&] { ASSERT_EQ(store.save(kept), std::nullopt); }, kept,
       "session resumed from " + path},
      {"not a session", [&] { testing::writeFile(path, "{\"policy\":{}}"); }, std::nullopt,
       "session refused: " + path + " at "},
      {"not a document", [&] { testing::writeFile(path, "{\"policy\":"); }, std::nullopt,
       "session refused: " + path + " at "},
      {"a folder in its place",
       [&] {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       },
       std::nullopt, "cannot read the session: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    std::vector<std::string> log;
    EXPECT_EQ(store.load([&](std::string_view line) { log.emplace_back(line); }), c.loaded);
    if (c.line.empty()) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_TRUE(log[0].starts_with(c.line)) << log[0];
    }
  }
}

TEST(SessionStore, KeepingMakesAPrivateFileAndDroppingRemovesIt) {
  TempDir folder;
  const std::string path = folder / "state/tarnwick/session.json";
  const SessionStore store(path);
  const Session session{AwakePolicy{AwakeMode::systemAndDisplay, false, false, false},
                        SessionEnding::indefinite(), instantFromUnix(1.8e9)};
  EXPECT_EQ(store.save(session), std::nullopt);
  EXPECT_EQ(testing::fileMode(path), 0600);
  EXPECT_EQ(store.save(std::nullopt), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(store.save(std::nullopt), std::nullopt) << "nothing to remove is no failure";

  // A file where its folder should be: the session cannot be kept, and says so.
  testing::writeFile(folder / "blocked", "");
  const SessionStore blocked(folder / "blocked/session.json");
  const std::optional<std::string> failed = blocked.save(session);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("cannot keep the session: ")) << *failed;
}

}  // namespace
}  // namespace tarnwick
