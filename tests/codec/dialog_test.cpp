// The configuration dialog and the about box, with a test acting as the user.
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codec/configure_dialog.h"
#include "tests/codec/codec_fixture.h"

namespace {

using namespace win32_testing;

// Holds copies, so a test can still check the texts and thumb positions after the dialog has
// closed.
struct Seen {
  std::string ratioText, bitsText;
  int ratioPos, bitsPos;
};

// The braced list fills Seen in declaration order: both texts, then both positions, ratio before
// bits in each pair. Swapping two fields of the same type in Seen without changing this list would
// still compile and mix up the bars.
Seen Look(HWND dialog) {
  return {ItemText(dialog, IDC_DROP_RATIO_TEXT), ItemText(dialog, IDC_DROP_BITS_TEXT),
          ScrollPosition(dialog, IDC_DROP_RATIO_BAR), ScrollPosition(dialog, IDC_DROP_BITS_BAR)};
}

class ConfigureDialogTest : public CodecTest {
 protected:
  // Opens the dialog, lets `act` play the user, and answers what ICConfigure answered.
  LRESULT Configure(const std::function<void(HWND)>& act) {
    // The user has to be in place before ICConfigure, which returns only once the dialog has
    // closed. Since `act` runs inside that call, the tests' lambdas can capture locals by
    // reference and leave their findings there.
    SetDialogUser(act);
    return ICConfigure(hic_, ApplicationWindow());
  }
};

// Dialog resources hold 16-bit control ids: the controls of id -1 read back as 65535 (as
// Windows and Wine report them), the scroll bars as themselves.
TEST_F(ConfigureDialogTest, ControlIdsAreSixteenBitAsInTheResource) {
  int unnamed = 0, ratioBar = 0;
  Configure([&](HWND dialog) {
    unnamed = GetDlgCtrlID(GetDlgItem(dialog, 0xFFFF));
    ratioBar = GetDlgCtrlID(GetDlgItem(dialog, IDC_DROP_RATIO_BAR));
  });
  // The id -1 cut to 16 bits and widened without its sign is 65535, so a comparison with -1 would
  // fail here, although the template in the next test does hold -1.
  EXPECT_EQ(unnamed, 0xFFFF);
  EXPECT_EQ(ratioBar, IDC_DROP_RATIO_BAR);
}

TEST_F(ConfigureDialogTest, TemplateIsTheDialogOfTheResource) {
  const HostDialogTemplate* t = nullptr;
  // The pointer is read after the dialog has closed, so it relies on the template outliving the
  // window.
  Configure([&](HWND dialog) { t = DialogTemplateOf(dialog); });
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->caption, "Configure");
  EXPECT_STREQ(t->faceName, "Helv");
  EXPECT_EQ(t->pointSize, 8);
  EXPECT_EQ(t->language, 0x0409);
  // DS_SETFONT is the flag that makes a dialog template carry a font, so it belongs with the face
  // name and point size checked above.
  EXPECT_EQ(t->style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ((std::vector<short>{t->x, t->y, t->cx, t->cy}), (std::vector<short>{20, 24, 198, 114}));
  struct Expected {
    int id;
    const char* cls;
    // Null accepts any text that is not empty, while "" demands an empty one.
    const char* text;
    DWORD style;
    short x, y, cx, cy;
  };
  // The rows stand in the order of the template's items and are compared index by index, so a
  // moved control fails as well as a changed one. Ids are plain numbers, which keeps the table
  // from following a change of the IDC_ constants. Styles are compared whole, so a row lists every
  // style bit the item has.
  const Expected expected[] = {
      {-1, "Static", nullptr, SS_CENTER | WS_GROUP, 0, 2, 198, 20},
      {-1, "Static", nullptr, SS_CENTER | WS_GROUP, 0, 14, 198, 20},
      {-1, "Static", "Version: ", SS_RIGHT | WS_GROUP, 0, 24, 98, 20},
      {-1, "Static", "4.00", SS_LEFT | WS_GROUP, 100, 24, 98, 20},
      {1, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 155, 61, 40, 14},
      {2, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 155, 86, 40, 14},
      {-1, "Static", "", SS_BLACKRECT, 1, 48, 197, 2},
      {-1, "Static", "&Pixel Drop Ratio:", SS_LEFT | WS_GROUP, 7, 55, 103, 8},
      {102, "Static", "Text", SS_RIGHT, 103, 55, 44, 10},
      {101, "ScrollBar", "", SBS_HORZ | WS_TABSTOP, 7, 68, 140, 11},
      {-1, "Static", "&Drop Color Bits:", SS_LEFT | WS_GROUP, 7, 84, 103, 8},
      {104, "Static", "Text2", SS_RIGHT, 103, 84, 44, 10},
      {103, "ScrollBar", "", SBS_HORZ | WS_TABSTOP, 7, 97, 140, 11},
  };
  // Must stop the test on a mismatch: the loop below indexes 13 items and 13 rows, and a shorter
  // template would be read past its end.
  ASSERT_EQ(t->itemCount, 13);
  for (int i = 0; i < 13; ++i) {
    const HostDialogItem& item = t->items[i];
    const Expected& e = expected[i];
    EXPECT_EQ(item.id, e.id) << i;
    EXPECT_STREQ(item.className, e.cls) << i;
    if (e.text) EXPECT_STREQ(item.text, e.text) << i;
    else EXPECT_GT(std::strlen(item.text), 0u) << i;  // a banner line
    EXPECT_EQ(item.style, e.style) << i;
    EXPECT_EQ((std::vector<short>{item.x, item.y, item.cx, item.cy}), (std::vector<short>{e.x, e.y, e.cx, e.cy})) << i;
  }
}

TEST_F(ConfigureDialogTest, NewInstanceOpensAtTwoAndZero) {
  Seen seen{};
  int ratioMin = 0, ratioMax = 0, bitsMin = 0, bitsMax = 0;
  std::string banner, version;
  // Everything is read while the dialog is open, because its controls are gone once Configure
  // returns. Cancel then gives the answer 0, where OK would give 1.
  const LRESULT answer = Configure([&](HWND dialog) {
    seen = Look(dialog);
    ScrollRange(dialog, IDC_DROP_RATIO_BAR, &ratioMin, &ratioMax);
    ScrollRange(dialog, IDC_DROP_BITS_BAR, &bitsMin, &bitsMax);
    PressButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(seen.ratioText, "02");
  EXPECT_EQ(seen.bitsText, "00");
  EXPECT_EQ(seen.ratioPos, 2);
  EXPECT_EQ(seen.bitsPos, 0);
  EXPECT_EQ(ratioMin, 1);
  EXPECT_EQ(ratioMax, 16);
  EXPECT_EQ(bitsMin, 0);
  EXPECT_EQ(bitsMax, 4);
  EXPECT_EQ(DialogsShown(), 1);
  EXPECT_EQ(LastDialogParent(), ApplicationWindow());
}

// Sequences of user actions on one bar and what the dialog shows after each.
TEST_F(ConfigureDialogTest, ScrollSequences) {
  struct Step {
    std::function<void(HWND)> act;
    const char* shows;
  };
  // The inner lambda must copy `bar` and `right`: they are parameters of the outer one and no
  // longer exist when a step runs.
  auto arrow = [](int bar, bool right) { return [=](HWND d) { ClickScrollArrow(d, bar, right); }; };
  auto page = [](int bar, bool right) { return [=](HWND d) { ClickScrollPage(d, bar, right); }; };
  struct Sequence {
    const char* name;
    CodecState start;
    int bar;
    std::vector<Step> steps;
  };
  const int ratio = IDC_DROP_RATIO_BAR, bits = IDC_DROP_BITS_BAR;
  // An arrow moves by 1 and a page on the ratio bar by 4, both held to the bar's range. From 2,
  // four pages right show 06, 10, 14 and then 16 instead of 18; from 3, a page left would reach -1
  // and shows 01. On the bits bar, a page right from 1 stops at the maximum, 4.
  const Sequence sequences[] = {
      {"right arrow at 16 keeps 16", {kFourCcKwj6, 15, 0}, ratio,
       {{arrow(ratio, true), "16"}, {arrow(ratio, true), "16"}, {arrow(ratio, false), "15"}}},
      {"page left at 3 gives 1", {kFourCcKwj6, 3, 0}, ratio, {{page(ratio, false), "01"}, {arrow(ratio, false), "01"}}},
      {"page right", {kFourCcKwj6, 2, 0}, ratio, {{page(ratio, true), "06"}, {page(ratio, true), "10"}, {page(ratio, true), "14"},
       {page(ratio, true), "16"}}},
      {"home and end change nothing", {kFourCcKwj6, 5, 2}, ratio, {{[](HWND d) { ScrollToEnd(d, 101, true); }, "05"},
       {[](HWND d) { ScrollToEnd(d, 101, false); }, "05"}}},
      {"bits arrows clamp to 0..4", {kFourCcKwj6, 2, 0}, bits,
       {{arrow(bits, false), "00"}, {arrow(bits, true), "01"}, {page(bits, true), "04"}, {arrow(bits, true), "04"}}},
      {"bits page left from 1", {kFourCcKwj6, 2, 1}, bits, {{page(bits, false), "00"}}},
  };
  for (const Sequence& s : sequences) {
    // Sets the start values for this sequence, so none depends on the one before. The answer 8 is
    // the size of the state block; anything else would mean the dialog opens on other values,
    // hence the assert.
    ASSERT_EQ(ICSetState(hic_, &s.start, sizeof(s.start)), 8);
    std::vector<std::string> shown;
    std::vector<int> positions;
    const int textId = s.bar == ratio ? IDC_DROP_RATIO_TEXT : IDC_DROP_BITS_TEXT;
    Configure([&](HWND dialog) {
      for (const Step& step : s.steps) {
        step.act(dialog);
        shown.push_back(ItemText(dialog, textId));
        positions.push_back(ScrollPosition(dialog, s.bar));
      }
      PressButton(dialog, IDCANCEL);
    });
    // Guards the indexing below: if the dialog never opened, `shown` and `positions` would be
    // empty.
    ASSERT_EQ(shown.size(), s.steps.size()) << s.name;
    for (size_t i = 0; i < s.steps.size(); ++i) {
      EXPECT_EQ(shown[i], s.steps[i].shows) << s.name << " step " << i;
      // The thumb must agree with the text. std::stoi reads base 10 unless told otherwise, so the
      // leading zero in "06" does not make it octal.
      EXPECT_EQ(positions[i], std::stoi(s.steps[i].shows)) << s.name << " step " << i;
    }
  }
}

TEST_F(ConfigureDialogTest, DraggingTheBitsThumbShowsEachPosition) {
  std::vector<std::string> shown;
  Configure([&](HWND dialog) {
    // The last move goes back from 4 to 3, so the text is seen to follow the thumb in both
    // directions.
    for (int p : {1, 2, 3, 4, 3}) {
      // SB_THUMBTRACK while moving: the text follows the thumb.
      DragScrollThumb(dialog, IDC_DROP_BITS_BAR, {p});
      shown.push_back(ItemText(dialog, IDC_DROP_BITS_TEXT));
    }
    // The bar keeps the thumb inside its range; the ratio bar is not touched.
    DragScrollThumb(dialog, IDC_DROP_BITS_BAR, {2, 9});
    shown.push_back(ItemText(dialog, IDC_DROP_BITS_TEXT));
    shown.push_back(ItemText(dialog, IDC_DROP_RATIO_TEXT));
    PressButton(dialog, IDOK);
  });
  // Five texts come from the loop, then "04" because the drag to 9 stops at the maximum of 4, then
  // the ratio's untouched "02". OK stores the position where the last drag ended.
  EXPECT_EQ(shown, (std::vector<std::string>{"01", "02", "03", "04", "03", "04", "02"}));
  EXPECT_EQ(State().dropBits, 4);
}

TEST_F(ConfigureDialogTest, OkStoresAndCancelKeeps) {
  // The drag ends at 7 and OK answers 1. Only the ratio changes in the state block: the tag stays
  // and the bits remain 0.
  EXPECT_EQ(Configure([](HWND dialog) {
              DragScrollThumb(dialog, IDC_DROP_RATIO_BAR, {5, 6, 7});
              PressButton(dialog, IDOK);
            }),
            1);
  CodecState state = State();
  EXPECT_EQ(state.stateTag, kFourCcKwj6);
  EXPECT_EQ(state.dropRatio, 7);
  EXPECT_EQ(state.dropBits, 0);

  // The dialog opens on the stored values; Cancel (or closing it) leaves them.
  std::string opened;
  // The page would take the ratio from 7 to 11 and the arrow the bits from 0 to 1. Cancel drops
  // both, so the scroll bars change only what the dialog shows until OK is pressed.
  EXPECT_EQ(Configure([&](HWND dialog) {
              opened = ItemText(dialog, IDC_DROP_RATIO_TEXT);
              ClickScrollPage(dialog, IDC_DROP_RATIO_BAR, true);
              ClickScrollArrow(dialog, IDC_DROP_BITS_BAR, true);
              PressButton(dialog, IDCANCEL);
            }),
            0);
  EXPECT_EQ(opened, "07");
  // No button is pressed here: the dialog is closed without one, which answers 0 like Cancel and
  // also discards the move to 11.
  EXPECT_EQ(Configure([](HWND dialog) { ClickScrollPage(dialog, IDC_DROP_RATIO_BAR, true); }), 0);
  state = State();
  EXPECT_EQ(state.dropRatio, 7);
  EXPECT_EQ(state.dropBits, 0);
}

TEST_F(ConfigureDialogTest, QueryShowsNothingAndAFailedDialogChangesNothing) {
  EXPECT_TRUE(ICQueryConfigure(hic_));
  EXPECT_EQ(DialogsShown(), 0);
  SetDialogCreationFails(true);
  EXPECT_EQ(ICConfigure(hic_, ApplicationWindow()), -1);
  // Has to be switched off before the call with the bad owner, or that call would fail at creation
  // with -1 and never show the answer 0 of an invalid owner.
  SetDialogCreationFails(false);
  EXPECT_EQ(State().dropRatio, 2);
  // An owner that is not a window: the dialog manager fails the call with 0.
  EXPECT_EQ(ICConfigure(hic_, reinterpret_cast<HWND>(0x1234)), 0);
  EXPECT_EQ(DialogsShown(), 0);
}

// An application that loads the DLL itself beside the video compression manager: once both
// have let it go, it is unloaded, and the next open loads it afresh, with its dialog resource.
TEST_F(ConfigureDialogTest, DialogAfterTheDllWasLoadedTwiceAndUnloaded) {
  // This load adds a second reference to the one the open codec holds. FreeLibrary gives it back,
  // so the ICClose below releases the last one and the following ICOpen has to load the DLL again.
  HMODULE own = LoadLibraryA(ZR415DEC_PATH);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(FreeLibrary(own));
  ICClose(hic_);
  hic_ = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
  ASSERT_NE(hic_, nullptr);
  // The answer 1 shows that the freshly loaded DLL found its dialog template and that OK reached
  // it.
  EXPECT_EQ(Configure([](HWND dialog) { PressButton(dialog, IDOK); }), 1);
}

TEST_F(CodecTest, AboutBoxShowsNameAndDescription) {
  EXPECT_TRUE(ICQueryAbout(hic_));
  EXPECT_TRUE(win32_testing::MessageBoxCalls().empty());
  const HWND owner = win32_testing::ApplicationWindow();
  // The answer of the box plays no part: ICAbout reports ICERR_OK for both buttons.
  for (int button : {IDOK, IDCANCEL}) {
    // Clears the log so that entry 0 below is the box of this round.
    win32_testing::ResetMessageBoxCalls();
    win32_testing::SetMessageBoxAnswer(button);
    EXPECT_EQ(ICAbout(hic_, owner), ICERR_OK);
    ASSERT_EQ(win32_testing::MessageBoxCalls().size(), 1u);
    const auto& box = win32_testing::MessageBoxCalls()[0];
    EXPECT_EQ(box.window, owner);
    EXPECT_EQ(box.text, "KWJ6 CODEC driver");
    EXPECT_EQ(box.caption, "ZA-Zaruv");
    EXPECT_EQ(box.type, static_cast<unsigned>(MB_ICONINFORMATION));
  }
  // The loop leaves IDCANCEL as the answer, and the setting is not tied to this test's objects, so
  // it is put back to IDOK.
  win32_testing::SetMessageBoxAnswer(IDOK);
}

// While the about box is open, the codec serves nothing else: another thread's message waits
// for the box to close, and a message re-entering from the box's message loop gets 0.
TEST_F(CodecTest, AboutBoxKeepsTheCodecBusy) {
  CallFromAnotherThread info;
  // The start values are the opposite of what is expected, or impossible, so the checks fail if
  // the box never opens and the callback never runs.
  bool infoBack = true;
  LRESULT reentered = -7;
  win32_testing::SetMessageBoxUser([&] {
    info.Start([&] { return ICSendMessage(hic_, ICM_GETINFO, 0, 0); });
    infoBack = info.BackAfterAWhile();
    reentered = ICSendMessage(hic_, ICM_GETSTATE, 0, 0);
  });
  EXPECT_EQ(ICAbout(hic_, win32_testing::ApplicationWindow()), ICERR_OK);
  // The callback refers to locals of this test and must be removed before they go out of scope.
  win32_testing::SetMessageBoxUser(nullptr);
  EXPECT_FALSE(infoBack) << "answered while the box was open";
  // The answer can be collected only now. Waiting for it inside the callback would never end,
  // because the other thread waits for the box and the box waits for the callback.
  EXPECT_EQ(info.Answer(), 568);
  // ICM_GETSTATE without a buffer normally answers 8, the size of the state, so 0 can only come
  // from the busy guard.
  EXPECT_EQ(reentered, 0);
  EXPECT_EQ(ICSendMessage(hic_, ICM_GETINFO, 0, 0), 568);
}

}  // namespace
