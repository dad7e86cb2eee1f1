// The installable-driver entry: routing of driver messages, the answer to every ICM message,
// configuration-only opens and the busy guard.
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "tests/codec/codec_fixture.h"

namespace {

using vfw_testing::DefDriverProcCalls;

// Searches everything logged since the last ResetCalls, so a test that wants to know about one
// particular call must reset the log before it.
bool ReachedDefDriverProc(UINT message) {
  for (const auto& c : DefDriverProcCalls())
    if (c.message == message) return true;
  return false;
}

// The messages the manager sent and what the DLL answered, as (message, answer) pairs.
std::vector<std::pair<UINT, LRESULT>> SentAndAnswered() {
  std::vector<std::pair<UINT, LRESULT>> pairs;
  for (const auto& c : vfw_testing::ManagerMessages()) pairs.emplace_back(c.message, c.answer);
  return pairs;
}

TEST_F(CodecTest, ManagerLoadsEnablesOpensAndClosesInOrder) {
  // SetUp's open was the first: the manager loaded the DLL.
  const auto& sent = vfw_testing::ManagerMessages();
  ASSERT_EQ(sent.size(), 3u);
  // The id is not known beforehand, so the last pair below is compared with itself. What it may be
  // is checked separately by the assert that it is greater than 1.
  const LRESULT id = sent[2].answer;
  using Pairs = std::vector<std::pair<UINT, LRESULT>>;
  EXPECT_EQ(SentAndAnswered(), (Pairs{{DRV_LOAD, 1}, {DRV_ENABLE, 1}, {DRV_OPEN, id}}));
  // The driver ID is the instance's address, neither 0 nor 1, and the instance starts so.
  const auto* instance = reinterpret_cast<const CodecInstance*>(id);
  // Comes before the first use of `instance`: 0 means a refused open and 1 a configuration-only
  // open, and neither is an address that can be read.
  ASSERT_GT(id, 1);
  EXPECT_EQ(instance->fccType, ICTYPE_VIDEO);
  EXPECT_NE(instance->messageProc, nullptr);
  EXPECT_EQ(instance->openFlags, static_cast<DWORD>(ICMODE_DECOMPRESS));
  EXPECT_EQ(instance->decompressActive, 0u);

  // Drops the three opening messages, so that the pairs below are those of the close alone. As
  // this was the only open instance, the manager also disables and frees the driver.
  vfw_testing::ResetCalls();
  ICClose(hic_);
  // The handle is closed and must not be used or closed again through the fixture's member.
  hic_ = nullptr;
  EXPECT_EQ(SentAndAnswered(), (Pairs{{DRV_CLOSE, 1}, {DRV_DISABLE, 1}, {DRV_FREE, 1}}));
}

TEST_F(CodecTest, OpenRefusesOtherTypesAndLeavesTheIcopenUntouched) {
  ICOPEN icopen{};
  icopen.dwSize = sizeof(icopen);
  icopen.fccType = ICTYPE_AUDIO;
  icopen.fccHandler = kFourCcKwj6;
  // A marker no open would write: it survives the refusal below and turns into ICERR_OK once the
  // type is accepted.
  icopen.dwError = 12345;
  EXPECT_EQ(Raw(0, DRV_OPEN, 0, reinterpret_cast<LPARAM>(&icopen)), 0);
  EXPECT_EQ(icopen.dwError, 12345);
  // The handler plays no part for "vidc".
  icopen.fccType = ICTYPE_VIDEO;
  icopen.fccHandler = mmioFOURCC('X', 'V', 'I', 'D');
  const LRESULT id = Raw(0, DRV_OPEN, 0, reinterpret_cast<LPARAM>(&icopen));
  ASSERT_GT(id, 1);
  EXPECT_EQ(icopen.dwError, ICERR_OK);
  // This instance was opened by calling the driver directly, so the manager has no handle for it
  // and the test has to close it by its id.
  EXPECT_EQ(Raw(static_cast<DWORD_PTR>(id), DRV_CLOSE, 0, 0), 1);
  EXPECT_FALSE(ReachedDefDriverProc(DRV_OPEN));
}

TEST_F(CodecTest, DriverMessagesAnswerWithoutReachingAnyProcedure) {
  struct Case {
    UINT message;
    LRESULT answer;
  };
  // The id is 0 in these calls, so no instance is needed to answer them. DRV_CONFIGURE answers 1
  // without showing a dialog, as the count after the loop confirms; the real dialog is reached
  // through ICM_CONFIGURE.
  const Case cases[] = {
      {DRV_CONFIGURE, 1}, {DRV_QUERYCONFIGURE, 0}, {DRV_INSTALL, 1}, {DRV_REMOVE, 1}, {DRV_LOAD, 1},
  };
  for (const Case& c : cases) {
    vfw_testing::ResetCalls();
    EXPECT_EQ(Raw(0, c.message, 0, 0), c.answer) << c.message;
    EXPECT_TRUE(DefDriverProcCalls().empty()) << c.message;
  }
  EXPECT_EQ(win32_testing::DialogsShown(), 0);
  EXPECT_TRUE(win32_testing::MessageBoxCalls().empty());
  // DRV_ENABLE and DRV_DISABLE go to the message procedure, which leaves them to DefDriverProc;
  // DriverProc answers 1 whatever it says.
  EXPECT_EQ(Raw(0, DRV_ENABLE, 0, 0), 1);
  EXPECT_EQ(Raw(0, DRV_DISABLE, 0, 0), 1);
  EXPECT_TRUE(ReachedDefDriverProc(DRV_ENABLE));
  EXPECT_TRUE(ReachedDefDriverProc(DRV_DISABLE));
}

TEST_F(CodecTest, ConfigurationOnlyOpenGetsIdOneWhoseMessagesGoToDefDriverProc) {
  // A null second parameter, where an ICOPEN would be, makes the open configuration-only. No
  // instance is created and the answer is the fixed id 1.
  EXPECT_EQ(Raw(0, DRV_OPEN, 0, 0), 1);
  // Clears the log so that the four messages below are entries 0 to 3, in the order they were
  // sent.
  vfw_testing::ResetCalls();
  const HWND window = win32_testing::ApplicationWindow();
  EXPECT_EQ(Raw(1, ICM_ABOUT, reinterpret_cast<LPARAM>(window), 0), 0);
  EXPECT_EQ(Raw(1, ICM_CONFIGURE, reinterpret_cast<LPARAM>(window), 0), 0);
  // With an instance the same message answers 568 and ICM_GETSTATE answers 8; here the 0 is that
  // of DefDriverProc. Ids 0 and 1 are treated alike.
  EXPECT_EQ(Raw(1, ICM_GETINFO, 0, 0), 0);
  EXPECT_EQ(Raw(0, ICM_GETSTATE, 0, 0), 0);
  ASSERT_EQ(DefDriverProcCalls().size(), 4u);
  EXPECT_EQ(DefDriverProcCalls()[0].message, static_cast<UINT>(ICM_ABOUT));
  EXPECT_EQ(DefDriverProcCalls()[0].driverId, 1u);
  EXPECT_EQ(DefDriverProcCalls()[3].driverId, 0u);
  EXPECT_TRUE(win32_testing::MessageBoxCalls().empty());
  EXPECT_EQ(win32_testing::DialogsShown(), 0);
  // DRV_CLOSE of the configuration-only open also goes to DefDriverProc and frees nothing.
  EXPECT_EQ(Raw(1, DRV_CLOSE, 0, 0), 0);
  EXPECT_TRUE(ReachedDefDriverProc(DRV_CLOSE));
}

// Every ICM message the codec names, and some it does not, with their answers.
TEST_F(CodecTest, AnswerTable) {
  BITMAPINFOHEADER in = Kwj6Format(160, 120);
  BITMAPINFOHEADER out24 = Rgb24Format(160, 120, 57600);
  // Keeps the declared image size of 57600, while the size expected for 32 bits is 4 * 160 * 120 =
  // 76800. The answer therefore follows the bit count and not biSizeImage.
  BITMAPINFOHEADER out32 = out24;
  out32.biBitCount = 32;
  BITMAPINFOHEADER out8 = out24;
  out8.biBitCount = 8;
  const LPARAM pin = reinterpret_cast<LPARAM>(&in);
  const LPARAM p24 = reinterpret_cast<LPARAM>(&out24);
  // Sizes from headers nobody checks: exact where the answer holds them, 0 where it cannot.
  BITMAPINFOHEADER wide = in;
  // With the 8192 bytes per pixel of `deepest` this gives 2^16 * -2^16 * 2^13 = -2^45, which a
  // 64-bit answer holds exactly, sign included.
  wide.biWidth = 65536;
  wide.biHeight = -65536;
  BITMAPINFOHEADER widest = in;
  // Here the product is close to -2^75, beyond 64 bits, and the expected answer is 0 and not a
  // wrapped number.
  widest.biWidth = INT32_MAX;
  widest.biHeight = INT32_MIN;
  BITMAPINFOHEADER deepest = out24;
  // 65535 bits are 8191.875 bytes, rounded up to 8192.
  deepest.biBitCount = 0xFFFF;  // 8192 bytes per pixel
  const LPARAM pDeepest = reinterpret_cast<LPARAM>(&deepest);
  ICSETSTATUSPROC status{};
  struct Case {
    const char* name;
    UINT message;
    LPARAM lParam1;
    LPARAM lParam2;
    LRESULT answer;
  };
  // All rows go to one instance, so their order can matter. Both "without begin" rows hold only
  // because no row starts decompressing successfully; a row added with a valid begin would need
  // its end before them. Null parameters ask for a size in the GETSTATE and GETINFO rows, but are
  // refused with ICERR_BADPARAM by the decompress messages that need a structure.
  const Case cases[] = {
      {"COMPRESS_GET_FORMAT", ICM_COMPRESS_GET_FORMAT, pin, p24, ICERR_BADFORMAT},
      {"COMPRESS_GET_FORMAT null output", ICM_COMPRESS_GET_FORMAT, pin, 0, ICERR_BADFORMAT},
      {"COMPRESS_GET_SIZE 24", ICM_COMPRESS_GET_SIZE, pin, p24, 3 * 160 * 120},
      {"COMPRESS_GET_SIZE 32", ICM_COMPRESS_GET_SIZE, pin, reinterpret_cast<LPARAM>(&out32), 4 * 160 * 120},
      {"COMPRESS_GET_SIZE 16", ICM_COMPRESS_GET_SIZE, pin, reinterpret_cast<LPARAM>(&in), 2 * 160 * 120},
      {"COMPRESS_GET_SIZE beyond 32 bits", ICM_COMPRESS_GET_SIZE, reinterpret_cast<LPARAM>(&wide), pDeepest,
       -(LRESULT{1} << 45)},
      {"COMPRESS_GET_SIZE beyond the answer", ICM_COMPRESS_GET_SIZE, reinterpret_cast<LPARAM>(&widest), pDeepest, 0},
      {"COMPRESS_QUERY", ICM_COMPRESS_QUERY, pin, p24, ICERR_BADFORMAT},
      {"COMPRESS_BEGIN", ICM_COMPRESS_BEGIN, pin, p24, ICERR_BADFORMAT},
      {"COMPRESS", ICM_COMPRESS, 0, 0, ICERR_BADFORMAT},
      {"COMPRESS_END", ICM_COMPRESS_END, 0, 0, ICERR_ERROR},
      {"DECOMPRESS_GET_FORMAT size", ICM_DECOMPRESS_GET_FORMAT, pin, 0, 40},
      {"DECOMPRESS_QUERY input only", ICM_DECOMPRESS_QUERY, pin, 0, ICERR_OK},
      {"DECOMPRESS_QUERY", ICM_DECOMPRESS_QUERY, pin, p24, ICERR_OK},
      {"DECOMPRESS_END without begin", ICM_DECOMPRESS_END, 0, 0, ICERR_ERROR},
      {"DECOMPRESS without ICDECOMPRESS", ICM_DECOMPRESS, 0, 0, ICERR_BADPARAM},
      {"DECOMPRESSEX without ICDECOMPRESSEX", ICM_DECOMPRESSEX, 0, 0, ICERR_BADPARAM},
      {"DECOMPRESSEX_QUERY without ICDECOMPRESSEX", ICM_DECOMPRESSEX_QUERY, 0, 0, ICERR_BADPARAM},
      {"DECOMPRESSEX_BEGIN without ICDECOMPRESSEX", ICM_DECOMPRESSEX_BEGIN, 0, 0, ICERR_BADPARAM},
      {"DRAW_BEGIN", ICM_DRAW_BEGIN, 0, 0, ICERR_UNSUPPORTED},
      {"DRAW_END", ICM_DRAW_END, 0, 0, ICERR_UNSUPPORTED},
      {"DECOMPRESS_GET_PALETTE", ICM_DECOMPRESS_GET_PALETTE, pin, reinterpret_cast<LPARAM>(&out8), ICERR_BADFORMAT},
      {"DECOMPRESS_GET_PALETTE 24", ICM_DECOMPRESS_GET_PALETTE, pin, p24, ICERR_BADFORMAT},
      {"DRAW_QUERY", ICM_DRAW_QUERY, pin, 0, ICERR_UNSUPPORTED},
      {"DRAW", ICM_DRAW, 0, 0, ICERR_ERROR},
      {"GETDEFAULTKEYFRAMERATE", ICM_GETDEFAULTKEYFRAMERATE, 0, 0, ICERR_UNSUPPORTED},
      {"DECOMPRESSEX_END without begin", ICM_DECOMPRESSEX_END, 0, 0, ICERR_ERROR},
      {"SET_STATUS_PROC", ICM_SET_STATUS_PROC, reinterpret_cast<LPARAM>(&status), sizeof(status), ICERR_OK},
      {"GETSTATE size", ICM_GETSTATE, 0, 0, 8},
      {"SETSTATE defaults", ICM_SETSTATE, 0, 0, 8},
      {"GETINFO size", ICM_GETINFO, 0, 0, 568},
      {"CONFIGURE query", ICM_CONFIGURE, -1, ICMF_CONFIGURE_QUERY, ICERR_OK},
      {"ABOUT query", ICM_ABOUT, -1, ICMF_ABOUT_QUERY, ICERR_OK},
      {"GETDEFAULTQUALITY", ICM_GETDEFAULTQUALITY, 0, 0, ICERR_UNSUPPORTED},
      {"GETQUALITY", ICM_GETQUALITY, 0, 0, ICERR_UNSUPPORTED},
      {"SETQUALITY", ICM_SETQUALITY, 5000, 0, ICERR_UNSUPPORTED},
      {"DECOMPRESS_SET_PALETTE", ICM_DECOMPRESS_SET_PALETTE, 0, 0, ICERR_UNSUPPORTED},
      {"DRAW_GET_PALETTE", ICM_DRAW_GET_PALETTE, 0, 0, ICERR_UNSUPPORTED},
      {"DRAW_START", ICM_DRAW_START, 0, 0, ICERR_UNSUPPORTED},
      {"DRAW_WINDOW", ICM_DRAW_WINDOW, 0, 0, ICERR_UNSUPPORTED},
      {"GETERRORTEXT", ICM_GETERRORTEXT, 0, 0, ICERR_UNSUPPORTED},
      {"GETFORMATNAME", ICM_GETFORMATNAME, 0, 0, ICERR_UNSUPPORTED},
      {"ENUMFORMATS", ICM_ENUMFORMATS, 0, 0, ICERR_UNSUPPORTED},
      {"GET", ICM_GET, 0, 0, ICERR_UNSUPPORTED},
      {"SET", ICM_SET, 0, 0, ICERR_UNSUPPORTED},
      {"COMPRESS_FRAMES_INFO", ICM_COMPRESS_FRAMES_INFO, 0, 0, ICERR_UNSUPPORTED},
      {"GETBUFFERSWANTED", ICM_GETBUFFERSWANTED, 0, 0, ICERR_UNSUPPORTED},
      {"unnamed ICM_USER + 1", ICM_USER + 1, 0, 0, ICERR_UNSUPPORTED},
      {"unnamed ICM_RESERVED + 99", ICM_RESERVED + 99, 0, 0, ICERR_UNSUPPORTED},
      {"unnamed 0x7000", 0x7000, 0, 0, ICERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    // Resetting for each row ties the empty log below to this one message. Even unnamed codec
    // messages are answered by the codec itself with ICERR_UNSUPPORTED and not passed on.
    vfw_testing::ResetCalls();
    EXPECT_EQ(ICSendMessage(hic_, c.message, static_cast<DWORD_PTR>(c.lParam1), static_cast<DWORD_PTR>(c.lParam2)),
              c.answer)
        << c.name;
    EXPECT_TRUE(DefDriverProcCalls().empty()) << c.name;
  }
  // The query forms show nothing; the status procedure is stored.
  EXPECT_EQ(win32_testing::DialogsShown(), 0);
  EXPECT_TRUE(win32_testing::MessageBoxCalls().empty());
}

TEST_F(CodecTest, UnnamedDriverMessagesOfAnInstanceReachDefDriverProc) {
  // 0x3FFF is the last number below DRV_USER, where the codec messages begin. Unknown messages
  // below that line go to DefDriverProc, those above it get ICERR_UNSUPPORTED, as the table test
  // shows.
  const UINT messages[] = {DRV_EXITSESSION, DRV_POWER, DRV_RESERVED + 5, 0x3FFF};
  for (UINT m : messages) {
    vfw_testing::ResetCalls();
    // 7 and 9 differ so that swapped parameters would be noticed.
    EXPECT_EQ(ICSendMessage(hic_, m, 7, 9), 0) << m;
    ASSERT_EQ(DefDriverProcCalls().size(), 1u) << m;
    const auto& call = DefDriverProcCalls()[0];
    // The five arguments arrive unchanged.
    EXPECT_EQ(call.driverId, vfw_testing::DriverIdOf(hic_));
    EXPECT_EQ(call.driver, vfw_testing::DriverHandleOf(hic_));
    EXPECT_EQ(call.message, m);
    EXPECT_EQ(call.lParam1, 7);
    EXPECT_EQ(call.lParam2, 9);
  }
}

TEST_F(CodecTest, StatusProcIsStoredAndNeverCalled) {
  // Static, because the lambda below must capture nothing to convert to the plain function pointer
  // the codec stores, and a lambda without captures can still reach a static.
  static std::atomic<int> calls{0};
  auto status = [](LPARAM, UINT, LONG) -> LONG {
    ++calls;
    return 0;
  };
  EXPECT_EQ(ICSetStatusProc(hic_, 0, 77, status), ICERR_OK);
  const auto* instance = reinterpret_cast<const CodecInstance*>(vfw_testing::DriverIdOf(hic_));
  // 77 is the caller's own parameter, kept in the instance beside the procedure.
  EXPECT_EQ(instance->statusParam, 77);
  EXPECT_NE(instance->statusProc, nullptr);
  // A null block is refused, unlike a null block for ICM_SETSTATE, which restores the defaults.
  EXPECT_EQ(ICSendMessage(hic_, ICM_SET_STATUS_PROC, 0, 0), ICERR_BADPARAM);
  EXPECT_EQ(calls.load(), 0);
}

// While a modal dialog is open inside one DriverProc call, a call from another thread waits for
// that call to return and then gets its own answer; a call re-entering on the dialog's thread
// answers 0 at once.
TEST_F(CodecTest, GuardMakesAnotherThreadWaitWhileTheDialogIsOpenAndAnswersZeroToReentry) {
  CallFromAnotherThread info, query;
  // As with -7 below, these values are the opposite of the expected ones, so the checks fail if
  // the dialog's user never runs.
  bool infoBack = true, queryBack = true;
  LRESULT reentered = -7;
  win32_testing::SetDialogUser([&](HWND dialog) {
    // Both calls start while the dialog is open and are watched from its own thread. Their answers
    // are fetched only after ICConfigure returns, since waiting for them here would keep the
    // dialog from ever closing.
    info.Start([&] { return ICSendMessage(hic_, ICM_GETINFO, 0, 0); });
    query.Start([&] { return ICSendMessage(hic_, ICM_COMPRESS_QUERY, 0, 0); });
    infoBack = info.BackAfterAWhile();
    queryBack = query.BackAfterAWhile();
    // Sent on the thread that is already inside the driver. Waiting would block it forever, so the
    // guard answers 0 at once instead of the usual 8.
    reentered = ICSendMessage(hic_, ICM_GETSTATE, 0, 0);
    // Moves the ratio from its default 2 to 3. The 3 read from the state at the end shows that the
    // blocked and re-entering calls did not disturb the dialog or its OK.
    win32_testing::ClickScrollArrow(dialog, 101, true);
    win32_testing::PressButton(dialog, IDOK);
  });
  EXPECT_EQ(ICConfigure(hic_, win32_testing::ApplicationWindow()), 1);
  EXPECT_FALSE(infoBack) << "answered while the dialog was open";
  EXPECT_FALSE(queryBack) << "answered while the dialog was open";
  EXPECT_EQ(info.Answer(), 568);
  EXPECT_EQ(query.Answer(), ICERR_BADFORMAT);
  EXPECT_EQ(reentered, 0);
  // After the call the guard is clear again.
  EXPECT_EQ(ICSendMessage(hic_, ICM_GETINFO, 0, 0), 568);
  EXPECT_EQ(State().dropRatio, 3);
}

}  // namespace

namespace {

TEST_F(CodecTest, OpenOutOfMemorySaysSoInTheIcopen) {
  ICOPEN icopen{};
  icopen.dwSize = sizeof(icopen);
  icopen.fccType = ICTYPE_VIDEO;
  icopen.fccHandler = kFourCcKwj6;
  // With 0 the very next LocalAlloc fails, and so do later ones until -1 switches the failure off.
  // Both opens below run under it: one directly on the driver, one through the manager, which
  // returns a null handle.
  win32_testing::FailLocalAllocAfter(0);
  const LRESULT id = Raw(0, DRV_OPEN, 0, reinterpret_cast<LPARAM>(&icopen));
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS), nullptr);
  win32_testing::FailLocalAllocAfter(-1);
  EXPECT_EQ(id, 0);
  // A refused type also answers 0 but leaves dwError alone, so this field is what tells lack of
  // memory from a type the codec does not serve.
  EXPECT_EQ(icopen.dwError, ICERR_MEMORY);
}

}  // namespace
