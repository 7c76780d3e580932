// The program under a window manager (openbox on the test's own X server): the frame is mapped
// when the manager gets round to it, or later still, and the 3D view must draw whenever that
// is. These tests start the manager themselves and run alone (see CMakeLists.txt): a manager
// moves and decorates every window on the server.
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include <string>
#include <vector>

#include "tests/gui/FrameFixture.h"
#include "tests/gui/WindowManager.h"
#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"

namespace {

// Pixels of the default colours in a picture of the antenna view: the wire (white), the x
// axis (red) and the background (black).
struct ViewColours {
    long white = 0, red = 0, black = 0, total = 0;
    bool LooksDrawn() const { return white > 20 && red > 20 && black > total / 2; }
};

ViewColours CountColours(const wxImage& image) {
    ViewColours c;
    if (!image.IsOk()) return c;
    const unsigned char* p = image.GetData();
    c.total = static_cast<long>(image.GetWidth()) * image.GetHeight();
    for (long i = 0; i < c.total; ++i, p += 3) {
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++c.white;
        if (p[0] > 120 && p[1] < 60 && p[2] < 60) ++c.red;
        if (p[0] < 10 && p[1] < 10 && p[2] < 10) ++c.black;
    }
    return c;
}

// What the X server shows of a window's client area.
wxImage ScreenPictureOf(wxWindow* window) {
    const wxPoint at = window->GetScreenPosition();
    const wxSize size = window->GetClientSize();
    if (size.x <= 0 || size.y <= 0) return wxImage();
    wxBitmap shot(size.x, size.y, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        if (!memory.Blit(0, 0, size.x, size.y, &screen, at.x, at.y)) return wxImage();
    }
    return shot.ConvertToImage();
}

class WindowManagerTest : public FrameTest {
protected:
    // No frame yet: the manager runs first, as on a desktop where it was there before the
    // program.
    void SetUp() override { StartWindowManager(); }

    void TearDown() override {
        FrameTest::TearDown();
        StopWindowManager();
    }

    void StartProgram() {
        frame = TheApp::Get().StartUp();
        ASSERT_NE(frame, nullptr);
        auto scripted = std::make_unique<ScriptedPrompter>();
        prompter = scripted.get();
        frame->SetPrompter(std::move(scripted));
    }

    void StartWindowManager() {
        std::string error;
        ASSERT_TRUE(manager_.Start(error)) << error;
    }
    void StopWindowManager() { manager_.Stop(); }

    TestWindowManager manager_;
};

}  // namespace

// The frame is shown at start-up and mapped when the manager handles it; in the second case it
// is withdrawn at once and shown again a second later, long after the start-up is over. Either
// way the canvas makes its GL context when it first paints, its dataset gets its display
// lists then, and the screen shows the antenna over the black background.
TEST_F(WindowManagerTest, ViewsDrawHoweverLateTheFrameIsMapped) {
    struct Case {
        const char* name;
        int hiddenMilliseconds;  // 0: shown as the start-up shows it
    };
    const std::vector<Case> cases = {
        {"mapped by the manager", 0},
        {"mapped a second after the start-up", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartProgram();
        if (c.hiddenMilliseconds > 0) {
            frame->Hide();
            const wxLongLong until = wxGetLocalTimeMillis() + c.hiddenMilliseconds;
            while (wxGetLocalTimeMillis() < until) {
                Pump(1);
                wxMilliSleep(5);
            }
            // Nothing was on screen to make the context current on.
            EXPECT_FALSE(frame->GetGLContext()->IsInitialised());
            frame->Show();
        }
        ASSERT_TRUE(WaitUntil([this] { return frame->GetGLContext()->IsInitialised(); }))
            << "the 3D view never made its GL context";
        EXPECT_NE(frame->GetGLContext()->Tables().At(0).Slot(0).list, 0u)
            << "the dataset's display lists were never named";
        // The manager gives the frame its size after mapping it: the first paint can be of a
        // canvas a few pixels wide.
        ASSERT_TRUE(WaitUntil([this] {
            const wxSize size = frame->GetCanvas()->GetClientSize();
            return size.x >= 400 && size.y >= 300;
        })) << "the frame was never laid out";
        const ViewColours drawn = CountColours(frame->GetCanvas()->ReadBackImage());
        EXPECT_TRUE(drawn.LooksDrawn()) << "white " << drawn.white << ", red " << drawn.red
                                        << ", black " << drawn.black << " of " << drawn.total;
        // The screen itself shows it, not the grey of a window never drawn into.
        ViewColours onScreen;
        EXPECT_TRUE(WaitUntil([&] {
            onScreen = CountColours(ScreenPictureOf(frame->GetCanvas()));
            return onScreen.LooksDrawn();
        })) << "on screen: white "
            << onScreen.white << ", red " << onScreen.red << ", black " << onScreen.black << " of "
            << onScreen.total;
        prompter->ExpectScriptUsed();
        DestroyFrame();
        TheApp::Get().DeleteProject();
    }
}
