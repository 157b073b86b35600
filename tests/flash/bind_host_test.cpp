/*
 * Tests the player's bind host, the part that turns names the control asks for into monikers and
 * serves their bytes. Create runs create-moniker, which decides from the name whether the call
 * succeeds and what pending bind name the player records. Bind then calls BindToStorage on that
 * moniker, and the bytes come from a file, a file URL, a list item, a resource or a registered
 * stream. A recording callback captures the calls and the bytes. Bind always uses the moniker from
 * the latest successful Create, and tests that change the working directory restore it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "flash/binding_names.h"
#include "flash/flash_player.h"
#include "platform/utf16.h"
#include "tests/flash/fake_control.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace flash {
namespace {

using flashtest::FakeFlashClass;
using flashtest::RecordingCallback;
using platform::Utf8ToUtf16;

// A player whose bind host is driven directly, as the control drives it.
class BindHostTest : public ::testing::Test {
 protected:
  // Each file gets a different fourth byte (7, 8, 9), so the bytes a bind serves show which file
  // was found.
  void SetUp() override {
    dir_ = temp_.path() + "/Movie Dir";
    testsupport::WriteFile(dir_ + "/Clip.swf", {'F', 'W', 'S', 7});
    testsupport::WriteFile(dir_ + "/b.swf", {'F', 'W', 'S', 8});
    // A folder below the program directory, for names the rules complete
    // with it.
    programSub_ = "FlashBindTest" + std::to_string(::getpid());
    // ProgramDirectory() is joined to programSub_ with no separator, so it already ends in one
    // (the expected names prog + programSub_ rely on this). The process id keeps parallel runs
    // apart, and TearDown removes the folder because it lies outside the temporary directory.
    testsupport::WriteFile(ProgramDirectory() + programSub_ + "/InProgram.swf", {'F', 'W', 'S', 9});
  }
  void TearDown() override { std::filesystem::remove_all(ProgramDirectory() + programSub_); }

  // Runs create-moniker; answers its status and checks the moniker rule.
  platform::HRESULT Create(const std::string& name) {
    // The moniker starts as a non-null value, so the check below shows that a failing call writes
    // nullptr rather than leaving the pointer as it was. The moniker must be non-null exactly when
    // the status is S_OK.
    platform::Moniker* moniker = reinterpret_cast<platform::Moniker*>(1);
    platform::BindContext context;
    const platform::HRESULT status = player_.CreateMoniker(Utf8ToUtf16(name), &context, &moniker, 0);
    EXPECT_EQ(moniker != nullptr, status == platform::S_OK) << name;
    // The moniker is kept even when it is null, and Bind dereferences it, so Bind must only follow
    // a Create that returned S_OK.
    lastMoniker_ = moniker;
    return status;
  }

  // Binds the last moniker to storage with a recording callback.
  platform::HRESULT Bind(std::shared_ptr<RecordingCallback>& callback) {
    // Each bind gets a fresh callback, so its calls and bytes belong to this bind alone. The
    // moniker finds the callback only under kBindStatusCallbackHolder; BindsWithNothingToServeFail
    // shows that a missing or wrong holder fails.
    callback = std::make_shared<RecordingCallback>();
    platform::BindContext context;
    context.RegisterObjectParam(platform::kBindStatusCallbackHolder, callback);
    std::shared_ptr<platform::Unknown> object;
    return lastMoniker_->BindToStorage(&context, nullptr, platform::InterfaceId::kStream, &object);
  }

  testsupport::TempDir temp_;
  std::string dir_;
  std::string programSub_;
  FakeFlashClass fake_;
  // By declaration order, fake_ is constructed before player_ and destroyed after it.
  TsfFlashPlayer player_;
  platform::Moniker* lastMoniker_ = nullptr;
};

TEST_F(BindHostTest, PendingBindNames) {
  const std::string& prog = ProgramDirectory();
  struct Case {
    std::string name;
    platform::HRESULT status;
    std::string pending;  // after the call; "=" means unchanged
  };
  // The cases run in order, and "=" compares with the pending name read just before the call. The
  // "previous.swf" rows set a known name so that the unchanged rows after them can be checked. For
  // example, a missing file keeps "previous.swf", "sub\\x.txt" becomes "sub/x.txt", and a name
  // found under the program directory gets prog as a prefix.
  const Case cases[] = {
      {"previous.swf", platform::S_OK, "previous.swf"},
      {"picture.gif", platform::E_NOTIMPL, "="},
      {"movie.Swf", platform::E_NOTIMPL, "="},  // the kind tests are case-sensitive
      {"file://", platform::S_OK, "="},
      {RoutePrefix + dir_ + "/Clip.swf", platform::S_OK, dir_ + "/Clip.swf"},
      {"previous.swf", platform::S_OK, "previous.swf"},
      {RoutePrefix + dir_ + "/Gone.swf", platform::S_OK, "="},       // a missing absolute file
      {RoutePrefix + "C:\\m\\gone.swf", platform::S_OK, "="},        // a missing drive file
      {RoutePrefix + dir_ + "/clip.swf", platform::S_OK, "="},       // case matters
      {RoutePrefix + programSub_ + "/InProgram.swf", platform::S_OK, prog + programSub_ + "/InProgram.swf"},
      {"./" + programSub_ + "/InProgram.swf", platform::S_OK, prog + programSub_ + "/InProgram.swf"},
      {programSub_ + "\\InProgram.swf", platform::S_OK, programSub_ + "/InProgram.swf"},
      {RoutePrefix + "./rel.swf", platform::S_OK, "rel.swf"},
      {RoutePrefix + "ab.swf", platform::S_OK, "ab.swf"},
      {"file://" + dir_ + "/Clip.swf", platform::S_OK, "file://" + dir_ + "/Clip.swf"},
      {"previous.swf", platform::S_OK, "previous.swf"},
      {"file://" + dir_ + "/Gone.swf", platform::S_OK, "="},
      {"http://example.org/a.swf", platform::S_OK, "http://example.org/a.swf"},
      {"sub\\x.txt", platform::S_OK, "sub/x.txt"},
      {"data.ADF", platform::S_OK, "data.ADF"},
      {"https://youtube.com/watch?v=1", platform::S_OK, "https://youtube.com/watch?v=1"},
      {"SetVolume.swf", platform::S_OK, "<res>SetVolume.swf"},
  };
  // The order matters, since each row's baseline is what the rows before it left.
  for (const Case& c : cases) {
    const std::string before = player_.PendingBindName();
    EXPECT_EQ(Create(c.name), c.status) << c.name;
    EXPECT_EQ(player_.PendingBindName(), c.pending == "=" ? before : c.pending) << c.name;
  }
}

TEST_F(BindHostTest, DriveNameOfAnExistingFileIsKeptWithForwardSlashes) {
  // The rules test drive-letter names lower-cased with backslashes; on this
  // system that is a file of that literal name in the working directory.
  const std::string saved = std::filesystem::current_path();
  // Only the working directory holds a file with this literal backslashed, lower-case name. It is
  // restored before the expectations, so a failure cannot leave it changed.
  std::filesystem::current_path(temp_.path());
  testsupport::WriteFile(temp_.path() + "/c:\\m\\a.swf", {'F', 'W', 'S'});
  const platform::HRESULT status = Create(RoutePrefix + "C:\\m\\a.swf");
  std::filesystem::current_path(saved);
  EXPECT_EQ(status, platform::S_OK);
  // The name keeps the caller's upper-case drive letter, with backslashes turned into forward
  // slashes.
  EXPECT_EQ(player_.PendingBindName(), "C:/m/a.swf");
}

TEST_F(BindHostTest, ServesAFileByItsAbsolutePathWithoutTheMovieDirectory) {
  // The movie directory points elsewhere, so the file can only be found by its absolute path.
  player_.SetMovie(std::string("/elsewhere/main.swf"));
  ASSERT_EQ(Create(RoutePrefix + dir_ + "/Clip.swf"), platform::S_OK);
  std::shared_ptr<RecordingCallback> callback;
  ASSERT_EQ(Bind(callback), platform::S_OK);
  EXPECT_EQ(callback->bytes, (std::vector<std::uint8_t>{'F', 'W', 'S', 7}));
  // The progress count is 4 of 4, and data reports the 4 bytes. After the bind the pending name is
  // cleared.
  EXPECT_EQ(callback->calls, (std::vector<std::string>{"start", "progress 4/4 6", "data 5 4", "stop ok"}));
  EXPECT_EQ(player_.PendingBindName(), "");
}

TEST_F(BindHostTest, CompletesARelativeNameWithTheMovieDirectory) {
  player_.SetMovie(dir_ + "/Clip.swf");
  // The movie directory is the movie's folder with a trailing slash. "b.swf" is completed with it,
  // which gives the file ending in 8.
  ASSERT_EQ(player_.MovieDirectory(), dir_ + "/");
  ASSERT_EQ(Create("b.swf"), platform::S_OK);
  std::shared_ptr<RecordingCallback> callback;
  ASSERT_EQ(Bind(callback), platform::S_OK);
  EXPECT_EQ(callback->bytes, (std::vector<std::uint8_t>{'F', 'W', 'S', 8}));
}

// A movie named relative to the working directory, bare or with a folder,
// is found there: the control gets its absolute path and the bind serves
// the file (the program directory would not have it).
TEST_F(BindHostTest, LoadsAMovieNamedRelativeToTheWorkingDirectory) {
  testsupport::WriteFile(dir_ + "/sub/c.swf", {'F', 'W', 'S', 10});
  const struct {
    const char* name;
    std::string directory;
    std::vector<std::uint8_t> bytes;
  } cases[] = {{"Clip.swf", dir_ + "/", {'F', 'W', 'S', 7}},
               {"./b.swf", dir_ + "/", {'F', 'W', 'S', 8}},
               {"sub/c.swf", dir_ + "/sub/", {'F', 'W', 'S', 10}}};
  const std::filesystem::path saved = std::filesystem::current_path();
  // Relative names must resolve against this directory, not the program directory, which has no
  // such files.
  std::filesystem::current_path(dir_);
  for (const auto& c : cases) {
    player_.SetMovie(std::string(c.name));
    EXPECT_EQ(player_.MovieDirectory(), c.directory) << c.name;
    ASSERT_FALSE(fake_.last->loads.empty());
    // The URL the control was told to load is passed back to Create, as the control itself would
    // do.
    const std::string loaded = fake_.last->loads.back().url;
    ASSERT_EQ(Create(loaded), platform::S_OK) << loaded;
    std::shared_ptr<RecordingCallback> callback;
    EXPECT_EQ(Bind(callback), platform::S_OK) << c.name;
    EXPECT_EQ(callback->bytes, c.bytes) << c.name;
  }
  std::filesystem::current_path(saved);
}

TEST_F(BindHostTest, ServesFileUrls) {
  ASSERT_EQ(Create("file://" + dir_ + "/Clip.swf"), platform::S_OK);
  std::shared_ptr<RecordingCallback> callback;
  ASSERT_EQ(Bind(callback), platform::S_OK);
  EXPECT_EQ(callback->bytes, (std::vector<std::uint8_t>{'F', 'W', 'S', 7}));
}

TEST_F(BindHostTest, ServesResourcesAndListItems) {
  TsfFlashList list;
  list.Flashs.Add().LoadData({1, 2, 3}, "Intro.SWF");
  player_.SetFlashList(&list);

  // The request differs from the item name "Intro.SWF" in host, path, query and case, yet it maps
  // to "<list>intro.swf": the file name lower-cased, with the query dropped.
  ASSERT_EQ(Create("http://somewhere/else/intro.swf?x=1"), platform::S_OK);
  EXPECT_EQ(player_.PendingBindName(), "<list>intro.swf");
  std::shared_ptr<RecordingCallback> callback;
  ASSERT_EQ(Bind(callback), platform::S_OK);
  EXPECT_EQ(callback->bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  // The callback's stream differs from the item's data, so the item is served as a copy.
  EXPECT_NE(callback->stream, list.Flashs.Item(0).Data()) << "a list item is served as a copy";

  // A lower-case name also reaches the resource that "SetVolume.swf" named earlier. Here progress
  // reports 100/100 while data reports 167 bytes.
  ASSERT_EQ(Create("setvolume.swf"), platform::S_OK);
  ASSERT_EQ(Bind(callback), platform::S_OK);
  EXPECT_EQ(callback->bytes.size(), 167u);
  EXPECT_EQ(callback->calls, (std::vector<std::string>{"start", "progress 100/100 6", "data 5 167", "stop ok"}));
  // The list is detached before the local TsfFlashList goes out of scope.
  player_.SetFlashList(nullptr);
}

TEST_F(BindHostTest, ServesRegisteredStreamsAsCopyOrItself) {
  auto stream = std::make_shared<platform::MemoryStream>(std::vector<std::uint8_t>{'F', 'W', 'S', 5, 6});
  player_.LoadMovieFromStream(0, stream);
  const std::string url = fake_.last->loads.back().url;
  // The 8-character registration id sits 8 characters past RoutePrefix in the load URL.
  const std::string id = url.substr(RoutePrefix.size() + 8, 8);

  ASSERT_EQ(Create(RoutePrefix + "<astream>" + id + ".swf"), platform::S_OK);
  EXPECT_EQ(player_.PendingBindName(), "<astream>" + id + ".swf");
  // The stream is moved to position 3 before binding, yet the callback still receives all of its
  // bytes.
  stream->Seek(3, platform::SeekOrigin::kBegin);
  std::shared_ptr<RecordingCallback> callback;
  ASSERT_EQ(Bind(callback), platform::S_OK);
  EXPECT_EQ(callback->stream, stream) << "served as itself";
  EXPECT_EQ(callback->bytes, stream->Bytes());

  // The registration served its bind.
  ASSERT_EQ(Create(RoutePrefix + "<stream>" + id + ".swf"), platform::S_OK);
  // The same id now fails under "<stream>", because a registration serves one bind.
  EXPECT_EQ(Bind(callback), platform::E_FAIL);

  player_.LoadMovieFromStream(0, stream);
  const std::string id2 = fake_.last->loads.back().url.substr(RoutePrefix.size() + 8, 8);
  // Loading the same stream again registers it under a new id.
  EXPECT_NE(id2, id);
  ASSERT_EQ(Create(RoutePrefix + "<stream>" + id2 + ".swf"), platform::S_OK);
  ASSERT_EQ(Bind(callback), platform::S_OK);
  // The "<astream>" form served the registered stream itself, while "<stream>" serves a copy with
  // equal bytes.
  EXPECT_NE(callback->stream, stream) << "served as a copy";
  EXPECT_EQ(callback->bytes, stream->Bytes());
}

TEST_F(BindHostTest, BindsWithNothingToServeFail) {
  std::shared_ptr<RecordingCallback> callback;
  const std::string names[] = {
      RoutePrefix + "<stream>FFFFFFFF.swf",  // no such registration
      RoutePrefix + "<list>x.swf",           // no list attached
      RoutePrefix + "<res>nothing.swf",      // no such resource
      RoutePrefix + "relative-missing.swf",  // no such file
  };
  for (const std::string& name : names) {
    // Each name is accepted by create-moniker. The failure comes only at bind, before any callback
    // call is made.
    ASSERT_EQ(Create(name), platform::S_OK) << name;
    EXPECT_EQ(Bind(callback), platform::E_FAIL) << name;
    EXPECT_TRUE(callback->calls.empty()) << name;
  }

  ASSERT_EQ(Create(RoutePrefix + dir_ + "/Clip.swf"), platform::S_OK);
  std::shared_ptr<platform::Unknown> object;
  // A null context, a context with no callback, and a holder whose object is not a callback all
  // fail.
  EXPECT_EQ(lastMoniker_->BindToStorage(nullptr, nullptr, platform::InterfaceId::kStream, &object), platform::E_FAIL);
  platform::BindContext empty;
  EXPECT_EQ(lastMoniker_->BindToStorage(&empty, nullptr, platform::InterfaceId::kStream, &object), platform::E_FAIL);
  platform::BindContext wrong;
  wrong.RegisterObjectParam(platform::kBindStatusCallbackHolder, std::make_shared<platform::MemoryStream>());
  EXPECT_EQ(lastMoniker_->BindToStorage(&wrong, nullptr, platform::InterfaceId::kStream, &object), platform::E_FAIL);
}

TEST_F(BindHostTest, OtherMonikerAndHostOperationsAreNotImplemented) {
  ASSERT_EQ(Create(RoutePrefix + dir_ + "/Clip.swf"), platform::S_OK);
  // The result starts non-null, so the check below shows that a failing call clears it.
  std::shared_ptr<platform::Unknown> object = std::make_shared<platform::MemoryStream>();
  EXPECT_EQ(lastMoniker_->BindToObject(nullptr, nullptr, platform::InterfaceId::kUnknown, &object),
            platform::E_NOTIMPL);
  EXPECT_EQ(object, nullptr);
  object = std::make_shared<platform::MemoryStream>();
  EXPECT_EQ(player_.MonikerBindToStorage(lastMoniker_, nullptr, nullptr, platform::InterfaceId::kStream, &object),
            platform::E_NOTIMPL);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(lastMoniker_->IsDirty(), platform::E_NOTIMPL);
}

}  // namespace
}  // namespace flash
