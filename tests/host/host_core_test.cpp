/*
 * Tests the host's start-up code in small parts and then as one run of RunHost. The fakes stand in
 * for platform, window, view, engine and registrar, and write to one shared Log, so a test
 * compares a whole sequence of events as a list of strings. FakePlatform makes a Window, which
 * owns a FakeView, which owns a FakeEngine; they hold the log by reference, so it must outlive
 * them. A frame is drawn by hand through drawFrame, which needs a callback set by a successful
 * StartEngineView first.
 */
#include "core/engine_project.h"
#include "core/native_plugins.h"
#include "core/start_up.h"
#include "core/text.h"
#include "core/window_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace host;

TEST(HostText, ConvertsUtf16AndRejectsBrokenSurrogates)
{
    struct Case {
        std::u16string in;
        std::string out;
    };
    // One broken half empties the whole result: "x\xDC00y" gives "", not "xy". The letter after
    // each escape must not be a hex digit, or the compiler would read it as part of the escape.
    const std::vector<Case> cases = {
        {u"", ""},
        {u"plain", "plain"},
        {u"Grüße – 日本", "Grüße – 日本"},
        {u"a\U0001F600b", "a\U0001F600b"},
        {u"x\xDC00y", ""},  // lone low half
        {u"x\xD83Dy", ""},  // high half without its low half
        {u"end\xD83D", ""}, // high half at the very end
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.in.c_str()), c.out);
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

TEST(HostText, CutsAnArgumentAtTheLongestLength)
{
    const std::u16string long_(40000, u'a');
    // The letters take one byte each in UTF-8, so the size in bytes equals the number of UTF-16
    // units kept.
    EXPECT_EQ(Utf16ToUtf8(long_.c_str()).size(), 32767u);
    // A pair cut in half by the bound leaves invalid UTF-16.
    std::u16string split(32766, u'a');
    // The pair brings the length to 32768 units. The cut at 32767 keeps its high half alone, which
    // empties the result instead of leaving the 32766 letters.
    split += u"\U0001F600";
    EXPECT_EQ(Utf16ToUtf8(split.c_str()), "");
}

TEST(HostText, ArgumentsSkipTheProgramAndKeepTheirPlaces)
{
    const char16_t* argv[] = {u"tavrix.exe", u"ok", u"x\xDC00y", u"end"};
    // The broken argument becomes an empty string and is not dropped, so "end" stays at index 2.
    EXPECT_EQ(ArgumentsUtf8(4, argv), (std::vector<std::string>{"ok", "", "end"}));
    EXPECT_TRUE(ArgumentsUtf8(1, argv).empty());
    // With a count of 0 the null array must not be read.
    EXPECT_TRUE(ArgumentsUtf8(0, nullptr).empty());
}

TEST(HostWindowMetrics, ScalesBoundsAndMinimumByDpi)
{
    struct Case {
        unsigned dpi;
        WindowBounds bounds;
        int minimum;
    };
    // 96 is the base, so 120 scales by 1.25: 10 becomes 12.5 and is cut to 12, 1280 becomes 1600
    // and the minimum 500 becomes 625.
    const std::vector<Case> cases = {
        {96, {10, 10, 1280, 720}, 500},
        {120, {12, 12, 1600, 900}, 625},
        {144, {15, 15, 1920, 1080}, 750},
        {168, {17, 17, 2240, 1260}, 875}, // 17.5 truncates
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleToDpi({10, 10, 1280, 720}, c.dpi), c.bounds) << c.dpi;
        EXPECT_EQ(MinimumTrackSize(c.dpi), c.minimum) << c.dpi;
    }
}

TEST(HostWindowMetrics, TitleBarFollowsOnlyADwordSetting)
{
    struct Case {
        ThemeSetting setting;
        std::vector<std::pair<unsigned, std::int32_t>> calls;
    };
    using Kind = ThemeSetting::Kind;
    // A dword of 0 passes the flag 1, while 1 and 7 both pass 0. A missing setting or one of
    // another type must make no call at all.
    const std::vector<Case> cases = {
        {{Kind::dword, 0}, {{20u, 1}}},
        {{Kind::dword, 1}, {{20u, 0}}},
        {{Kind::dword, 7}, {{20u, 0}}},
        {{Kind::otherType, 0}, {}},
        {{Kind::missing, 0}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<unsigned, std::int32_t>> calls;
        ApplyTitleBarRule(c.setting, [&](unsigned attribute, std::int32_t flag) { calls.emplace_back(attribute, flag); });
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(HostEngineProject, PathsStayRelativeToTheDataFolder)
{
    const EngineProject project = MakeEngineProject(L"data");
    EXPECT_EQ(project.assetsPath, L"data\\app_assets");
    EXPECT_EQ(project.icuDataPath, L"data\\icudtl.dat");
    EXPECT_EQ(project.appLibraryPath, L"data\\app.so");
    EXPECT_TRUE(project.entryPoint.empty());
    EXPECT_TRUE(project.entryArguments.empty());
    // The OR is 0 only when all four options are 0.
    EXPECT_EQ(project.options[0] | project.options[1] | project.options[2] | project.options[3], 0);
    EXPECT_FALSE(project.optionFlag);
}

// Everything the fakes see, in order.
using Log = std::vector<std::string>;

class FakeRegistrar final : public PluginRegistrar {
public:
    FakeRegistrar(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Accept() override { m_log.push_back("register " + m_name); }

private:
    Log& m_log;
    std::string m_name;
};

class FakeEngine final : public PluginEngine {
public:
    explicit FakeEngine(Log& log) : m_log(log) {}
    PluginRegistrar* RegistrarFor(std::string_view name) override
    {
        // The engine owns the registrars. Holding them by unique_ptr keeps the returned pointers
        // valid when the vector grows, and the name is copied because a string_view does not own
        // its text.
        m_registrars.push_back(std::make_unique<FakeRegistrar>(m_log, std::string(name)));
        return m_registrars.back().get();
    }

private:
    Log& m_log;
    std::vector<std::unique_ptr<FakeRegistrar>> m_registrars;
};

class FakeView final : public EngineView {
public:
    FakeView(Log& log, bool hasEngine, bool hasView) : m_log(log), m_engine(log), m_hasEngine(hasEngine), m_hasView(hasView) {}
    PluginEngine* Engine() override { return m_hasEngine ? &m_engine : nullptr; }
    // 42 is just a recognisable non-zero handle that turns up in the log as "content 42"; 0 means
    // there is no view.
    NativeWindow View() override { return m_hasView ? 42 : 0; }
    void OnNextFrame(std::function<void()> callback) override
    {
        m_log.push_back("next frame");
        // The callback is stored, not run, so a test can tell what happens before the first frame
        // from what happens at it.
        m_frame = std::move(callback);
    }
    void ForceRedraw() override { m_log.push_back("redraw"); }
    std::optional<std::intptr_t> HandleTopLevelMessage(NativeWindow, unsigned, std::uintptr_t, std::intptr_t) override
    {
        return std::nullopt;
    }
    void ReloadSystemFonts() override {}
    // Calling this before OnNextFrame has stored a callback would throw, as the std::function is
    // still empty.
    void drawFrame() { m_frame(); }

private:
    Log& m_log;
    FakeEngine m_engine;
    bool m_hasEngine;
    bool m_hasView;
    std::function<void()> m_frame;
};

// Both callbacks keep a reference to the log, so it must live as long as the holder and any copy
// of it.
ViewHolder holderFor(Log& log)
{
    return {[&log](NativeWindow child) { log.push_back("content " + std::to_string(child)); },
            [&log] { log.push_back("show"); }};
}

TEST(HostEngineView, RegistersEveryPluginInOrderThenShowsAtTheFirstFrame)
{
    Log log;
    FakeView view(log, true, true);
    ASSERT_TRUE(StartEngineView(view, holderFor(log)));
    Log expected;
    // The expected order is built from the plugin table itself; the two literal names further down
    // pin its first and seventeenth entries.
    for (const NativePlugin& plugin : kNativePlugins)
        expected.push_back("register " + std::string(plugin.name));
    expected.insert(expected.end(), {"content 42", "next frame", "redraw"});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(log.front(), "register AudioPlayerPlugin");
    EXPECT_EQ(log[16], "register WindowManagerPlugin");

    view.drawFrame();
    EXPECT_EQ(log.back(), "show");
}

TEST(HostEngineView, AFailedEngineOrViewRegistersAndShowsNothing)
{
    // A missing view alone must also leave the log empty, so engine and view both have to be
    // checked before the first plugin registers.
    for (const auto& [hasEngine, hasView] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
        Log log;
        FakeView view(log, hasEngine, hasView);
        EXPECT_FALSE(StartEngineView(view, holderFor(log)));
        EXPECT_TRUE(log.empty());
    }
}

// A platform whose window holds a fake view.
class FakePlatform final : public HostPlatform {
public:
    bool attaches = true;
    bool debugger = false;
    bool viewWorks = true;
    Log log;
    EngineProject project;

    bool AttachParentConsole() override { return note("attach", attaches); }
    bool DebuggerPresent() override { return note("debugger?", debugger); }
    void OpenConsole() override { log.push_back("open console"); }
    void InitializeCom() override { log.push_back("com on"); }
    void UninitializeCom() override { log.push_back("com off"); }
    std::vector<std::string> CommandLineArguments() override { return {"one", "", "two words"}; }
    std::unique_ptr<MainWindow> MakeWindow(const EngineProject& p) override
    {
        // Kept as a copy so that a test can look at it after RunHost has returned and the window
        // is gone.
        project = p;
        return std::make_unique<Window>(*this);
    }
    void RunMessageLoop() override { log.push_back("loop"); }

private:
    bool note(const char* what, bool answer)
    {
        log.push_back(what);
        return answer;
    }

    class Window final : public MainWindow {
    public:
        // viewWorks decides whether the view has an engine. Setting it to false makes
        // StartEngineView, and with it Open, return false.
        explicit Window(FakePlatform& p) : m_p(p), m_view(p.log, p.viewWorks, true) {}
        ~Window() override { m_p.log.push_back("window gone"); }
        bool Open(const std::wstring& title, int x, int y, int width, int height) override
        {
            // Wrong arguments are logged as "open?", so a test that compares the log fails on them
            // without a check of its own.
            m_p.log.push_back(title == L"Tavrin" && x == 10 && y == 10 && width == 1280 && height == 720 ? "open"
                                                                                                         : "open?");
            if (!StartEngineView(m_view, holderFor(m_p.log)))
                return false;
            // Draws within Open, which puts "show" ahead of "quit on close" in the log.
            m_view.drawFrame();
            return true;
        }
        void QuitWhenClosed(bool quit) override { m_p.log.push_back(quit ? "quit on close" : "keep on close"); }

    private:
        FakePlatform& m_p;
        FakeView m_view;
    };
};

Log withoutRegistrations(const Log& log)
{
    Log out;
    for (const std::string& line : log)
        if (line.rfind("register ", 0) != 0)
            out.push_back(line);
    return out;
}

TEST(HostStartUp, RunsInOrderAndEndsWithZero)
{
    FakePlatform platform;
    EXPECT_EQ(RunHost(platform), 0);
    // The window outlives the COM shutdown: "com off" comes before "window gone".
    EXPECT_EQ(withoutRegistrations(platform.log),
              (Log{"attach", "com on", "open", "content 42", "next frame", "redraw", "show", "quit on close", "loop",
                   "com off", "window gone"}));
    EXPECT_EQ(platform.project.entryArguments, (std::vector<std::string>{"one", "", "two words"}));
    EXPECT_EQ(platform.project.icuDataPath, L"data\\icudtl.dat");
}

TEST(HostStartUp, OpensAConsoleOnlyUnderADebuggerWithoutAParentConsole)
{
    struct Case {
        bool attaches, debugger, opens;
    };
    // A console needs both a failed attach and a debugger, as in the third case.
    for (const Case& c : {Case{true, true, false}, Case{false, false, false}, Case{false, true, true}}) {
        FakePlatform platform;
        platform.attaches = c.attaches;
        platform.debugger = c.debugger;
        RunHost(platform);
        EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "open console"), c.opens ? 1 : 0);
        // A successful attach asks nothing more.
        EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "debugger?"), c.attaches ? 0 : 1);
    }
}

TEST(HostStartUp, AFailingViewEndsWithOneBeforeAnyLoop)
{
    FakePlatform platform;
    platform.viewWorks = false;
    EXPECT_EQ(RunHost(platform), 1);
    // Nothing shown or registered, no loop, COM left as it is.
    EXPECT_EQ(platform.log, (Log{"attach", "com on", "open", "window gone"}));
}

} // namespace
