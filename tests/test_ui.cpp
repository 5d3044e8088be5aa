// Screen user interface: the canvas fit, element rectangles, anchors, and pointer presses turned into clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/Tween.h"
#include "engine/UI.h"

using namespace eng;

namespace {

// Screen and Input are global state shared by every test in the program, so the fixture keeps the
// screen size it found and puts it back afterwards. The scene belongs to the fixture and is filled
// by Load.
struct UITest : ::testing::Test {
    Scene scene;
    GameObject* canvas = nullptr;
    // Read at construction, before a test body can call Load and overwrite the size.
    int savedW = Screen::width, savedH = Screen::height;

    // Insets go back to zero rather than to a saved value. Resetting the input drops a press that
    // a test left held, which would otherwise count as already down in the next test.
    void TearDown() override {
        Screen::width = savedW;
        Screen::height = savedH;
        Screen::insetLeft = Screen::insetRight = Screen::insetTop = Screen::insetBottom = 0;
        Input::Reset();
    }
    // Loads a scene holding a canvas (with an event system) on a screen of w x h pixels; `build` adds to it.
    void Load(int w, int h, const std::function<void(GameObject& canvas)>& build = {}) {
        // The size is set before the scene loads, so the canvas is fitted to this screen from the
        // start.
        Screen::width = w;
        Screen::height = h;
        scene.Load([this, build](Scene& s) {
            canvas = s.CreateObject("Canvas");
            canvas->AddComponent<Canvas>();
            canvas->AddComponent<EventSystem>();
            if (build) build(*canvas);
        });
    }
    // The position is local to the parent and in canvas units, so on a half-scale canvas a child
    // at x = 100 lies 50 pixels right of its parent.
    GameObject* Element(GameObject& parent, const std::string& name, Vec2 pos, Vec2 size) {
        GameObject* o = scene.CreateObject(name, &parent);
        o->SetLocalPosition({pos.x, pos.y, 0});
        o->AddComponent<RectTransform>()->size = size;
        return o;
    }
    // The handler logs the object's name, copied now, but holds the log by reference, so the log
    // must outlive the last click. The button is returned so that a test can chain further
    // handlers, which run after this one.
    Button* AddButton(GameObject& o, std::vector<std::string>& log) {
        auto* b = o.AddComponent<Button>();
        std::string name = o.Name();
        b->onClick.push_back([&log, name] { log.push_back(name); });
        return b;
    }
    // One frame with the pointer at p, held down or not.
    void Pointer(Vec2 p, bool down) {
        // The sample has to come before the frame, since the frame is what turns it into presses
        // and clicks.
        Input::Sample(p.x, p.y, down);
        scene.Frame(1.0f / 60.0f);
    }
    // A press and a release need a frame each, because a click comes from the change between two
    // frames.
    void Tap(Vec2 p) {
        Pointer(p, true);
        Pointer(p, false);
    }
};

} // namespace

TEST_F(UITest, CanvasFitsTheReferenceScreenAndPlacesChildrenInReferenceUnits) {
    struct Case {
        int w, h;
        float scale;
        Vec2 units;
    };
    // On these upright screens the scale is the smaller of width / 1080 and height / 1920, and the
    // size in units is the pixels divided by it. For 720 x 1600 that is min(0.667, 0.833) = 0.667,
    // giving 1080 x 2400 units.
    const Case cases[] = {
        {1080, 1920, 1.0f, {1080, 1920}},       {540, 960, 0.5f, {1080, 1920}},
        {1080, 2400, 1.0f, {1080, 2400}}, // tall phone: extra height
        {1440, 1920, 1.0f, {1440, 1920}}, // wide tablet: extra width
        {720, 1600, 2.0f / 3.0f, {1080, 2400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        GameObject* child = nullptr;
        Load(c.w, c.h, [&](GameObject& cv) { child = Element(cv, "Child", {100, -200}, {10, 10}); });
        auto* cv = canvas->GetComponent<Canvas>();
        EXPECT_NEAR(cv->ScaleFactor(), c.scale, 1e-6);
        EXPECT_NEAR(cv->SizeInUnits().x, c.units.x, 1e-2);
        EXPECT_NEAR(cv->SizeInUnits().y, c.units.y, 1e-2);
        // The canvas sits at the centre of the screen in pixels, and children are measured from
        // there. On 540 x 960 the child at (100, -200) lands at (270 + 50, 480 - 100) = (320,
        // 380).
        EXPECT_EQ(canvas->Position(), (Vec3{c.w / 2.0f, c.h / 2.0f, 0}));
        Vec3 p = child->Position();
        EXPECT_NEAR(p.x, c.w / 2.0f + 100 * c.scale, 1e-3);
        EXPECT_NEAR(p.y, c.h / 2.0f - 200 * c.scale, 1e-3);
    }
}

TEST_F(UITest, CanvasFollowsAScreenResize) {
    Load(1080, 1920);
    Screen::width = 540;
    Screen::height = 960;
    // The new size is picked up by the frame, without loading the scene again.
    scene.Frame(1.0f / 60.0f);
    EXPECT_EQ(canvas->Position(), (Vec3{270, 480, 0}));
    EXPECT_NEAR(canvas->LocalScale().x, 0.5f, 1e-6);
}

TEST_F(UITest, ScreenRectFromPositionPivotAndScale) {
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    Load(540, 960, [&](GameObject& cv) {
        a = Element(cv, "A", {100, 0}, {200, 100});
        b = Element(*a, "B", {0, 0}, {40, 20});
    });
    // The scale is 0.5, so A is centred at (270 + 50, 480) and measures 100 x 50 pixels. With its
    // pivot in the middle, the rectangle starts half its size before that point, at (270, 455).
    RectTransform::Rect r = a->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_FLOAT_EQ(r.x, 270 + 50 - 50);
    EXPECT_FLOAT_EQ(r.y, 480 - 25);
    EXPECT_FLOAT_EQ(r.w, 100);
    EXPECT_FLOAT_EQ(r.h, 50);
    Vec2 c = ScreenCenter(*a->GetComponent<RectTransform>());
    EXPECT_FLOAT_EQ(c.x, 320);
    EXPECT_FLOAT_EQ(c.y, 480);

    auto* rb = b->GetComponent<RectTransform>();
    // With the pivot at the corner the rectangle starts at the position itself. B's own scale
    // multiplies the canvas scale: 40 units * 2 * 0.5 = 40 pixels wide, and 20 high.
    rb->pivot = {0, 0};
    b->SetLocalScale({2, 2, 1});
    r = rb->ScreenRect();
    EXPECT_FLOAT_EQ(r.x, 320);
    EXPECT_FLOAT_EQ(r.y, 480);
    EXPECT_FLOAT_EQ(r.w, 40);
    EXPECT_FLOAT_EQ(r.h, 20);
    // Both the near corner and the far one, (320 + 40, 480 + 20), count as inside; the two points
    // after them miss by a single pixel.
    EXPECT_TRUE(rb->Contains({320, 480}));
    EXPECT_TRUE(rb->Contains({360, 500}));
    EXPECT_FALSE(rb->Contains({361, 490}));
    EXPECT_FALSE(rb->Contains({330, 479}));
    // The corner point was inside a moment ago, so an inclusive edge test alone would still accept
    // it for a rectangle of no size.
    b->SetLocalScale({0, 0, 0});
    EXPECT_FALSE(rb->Contains({320, 480})) << "an element scaled to nothing holds no point";
}

TEST_F(UITest, ATapOverAButtonClicksItOnceOnRelease) {
    std::vector<std::string> log;
    GameObject* button = nullptr;
    Load(1080, 1920, [&](GameObject& cv) {
        button = Element(cv, "Play", {0, -300}, {400, 200});
        Button* b = AddButton(*button, log);
        b->onClick.push_back([&log] { log.push_back("second handler"); });
    });
    // The canvas scale is 1 here, so the button's centre is (540, 960 - 300) in pixels.
    Vec2 at = ScreenCenter(*button->GetComponent<RectTransform>());
    EXPECT_EQ(at.x, 540);
    EXPECT_EQ(at.y, 660);

    Pointer(at, true);
    // A held pointer is sampled twice, to show that holding neither clicks nor starts a second
    // press.
    Pointer(at, true);
    EXPECT_TRUE(log.empty()) << "nothing on the press";
    Pointer({at.x + 150, at.y}, true); // still over the button
    Pointer({at.x + 150, at.y}, false);
    EXPECT_EQ(log, (std::vector<std::string>{"Play", "second handler"}));
    // Further frames with the pointer up over the button must not repeat the click.
    Pointer(at, false);
    Pointer(at, false);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(UITest, PressAndReleaseMustBeOnTheSameButton) {
    std::vector<std::string> log;
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    Load(1080, 1920, [&](GameObject& cv) {
        a = Element(cv, "A", {-300, 0}, {200, 200});
        b = Element(cv, "B", {300, 0}, {200, 200});
        AddButton(*a, log);
        AddButton(*b, log);
    });
    Vec2 pa = ScreenCenter(*a->GetComponent<RectTransform>());
    Vec2 pb = ScreenCenter(*b->GetComponent<RectTransform>());
    // A covers x from 140 to 340 and B from 740 to 940, so the pointer leaves one button
    // completely before it reaches the other.
    Pointer(pa, true);
    Pointer(pb, true);
    Pointer(pb, false);
    EXPECT_TRUE(log.empty()) << "pressed on A, released on B";

    // The point is above both buttons, which end at y = 1060. Sliding onto A afterwards does not
    // make it the pressed button.
    Pointer({540, 1800}, true); // pressed on nothing
    Pointer(pa, false);
    EXPECT_TRUE(log.empty()) << "released on A without a press on it";

    // The pressed button is remembered while the pointer is elsewhere; what counts is where the
    // press began and where the release happens.
    Pointer(pa, true);
    Pointer({540, 1800}, true); // slides off and back on
    Pointer(pa, false);
    EXPECT_EQ(log, (std::vector<std::string>{"A"}));
}

TEST_F(UITest, TheTopmostHittableButtonTakesThePress) {
    std::vector<std::string> log;
    GameObject *back = nullptr, *front = nullptr, *child = nullptr;
    // All three are centred on the same point, so the order in the hierarchy alone decides: a
    // child lies over its parent, and a later sibling over an earlier one together with its
    // children.
    Load(1080, 1920, [&](GameObject& cv) {
        back = Element(cv, "Back", {0, 0}, {600, 600});
        child = Element(*back, "BackChild", {0, 0}, {100, 100});
        front = Element(cv, "Front", {0, 0}, {300, 300});
        AddButton(*back, log);
        AddButton(*child, log);
        AddButton(*front, log);
    });
    // The edge point is at x = 790, inside Back, which reaches 840, but past Front, which ends at
    // 690.
    const Vec2 centre{540, 960}, edge{540 + 250, 960};
    EXPECT_EQ(EventSystem::ButtonAt(scene, centre), front->GetComponent<Button>()) << "later sibling on top";
    EXPECT_EQ(EventSystem::ButtonAt(scene, edge), back->GetComponent<Button>());
    EXPECT_EQ(EventSystem::ButtonAt(scene, {5, 5}), nullptr);

    // Ways of taking the front button out: each lets the press through to the child, which sits over its
    // parent.
    struct Case {
        const char* name;
        std::function<void(bool)> hide; // true hides, false restores
    };
    const Case cases[] = {
        {"inactive object", [&](bool h) { front->SetActive(!h); }},
        {"disabled button", [&](bool h) { front->GetComponent<Button>()->SetEnabled(!h); }},
        {"not interactable", [&](bool h) { front->GetComponent<Button>()->interactable = !h; }},
        {"scaled to zero",
         [&](bool h) {
             front->SetLocalScale(h ? Vec3{0, 0, 0} : Vec3{1, 1, 1});
         }},
        {"slid off screen",
         [&](bool h) {
             // Front is 300 wide, so moved by 1536 its left edge is at 540 + 1536 - 150 = 1926,
             // beyond the 1080 pixel screen. An empty Vec3 is the position it was created with.
             front->SetLocalPosition(h ? Vec3{1536, 0, 0} : Vec3{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.hide(true);
        // Asked before any frame has run, so the hit test has to read the present state of the
        // objects. The tap then checks that real presses take the same route.
        EXPECT_EQ(EventSystem::ButtonAt(scene, centre), child->GetComponent<Button>());
        Tap(centre);
        EXPECT_EQ(log, (std::vector<std::string>{"BackChild"}));
        // Front must be back on top before the next case, or that case would pass without hiding
        // anything.
        c.hide(false);
        EXPECT_EQ(EventSystem::ButtonAt(scene, centre), front->GetComponent<Button>());
    }

    // An inactive parent hides its children's buttons.
    front->SetActive(false);
    // The child's own active flag is untouched; it must drop out through its parent. Front is off
    // as well, so that it cannot take the tap in their place.
    back->SetActive(false);
    log.clear();
    Tap(centre);
    EXPECT_TRUE(log.empty());
}

TEST_F(UITest, AButtonMayDestroyItselfFromItsClick) {
    std::vector<std::string> log;
    GameObject* button = nullptr;
    Load(1080, 1920, [&](GameObject& cv) {
        button = Element(cv, "Once", {0, 0}, {200, 200});
        // The object is destroyed while its own list of handlers is being run, after the logging
        // handler. The second tap must then find no button and touch nothing that was freed.
        AddButton(*button, log)->onClick.push_back([&] { scene.Destroy(button); });
    });
    Tap({540, 960});
    Tap({540, 960});
    EXPECT_EQ(log, (std::vector<std::string>{"Once"}));
}

TEST_F(UITest, AnchorsKeepBarsAtTheScreenEdgesOfATallPhone) {
    GameObject *top = nullptr, *bottom = nullptr;
    auto build = [&](GameObject& cv) {
        // The panel is 1920 units high on a 2400 unit canvas, so its top edge is at y = 2160. The
        // bars are expected beyond it, which shows that anchors measure from the screen's edges
        // and not from the parent's.
        GameObject* panel = Element(cv, "Panel", {0, 0}, {1080, 1920});
        top = Element(*panel, "TopBar", {0, 820}, {1000, 230});
        auto* a = top->AddComponent<UIAnchor>();
        a->anchor = {0.5f, 1};
        // Offsets are in canvas units from the anchor point, with y growing upward, so a bar at
        // the top takes a negative one. The y given to Element is replaced by the anchor.
        a->offset = {0, -150};
        bottom = Element(*panel, "BottomBar", {0, -800}, {1000, 200});
        auto* b = bottom->AddComponent<UIAnchor>();
        b->anchor = {0.5f, 0};
        b->offset = {0, 160};
    };
    Load(1080, 2400, build);
    EXPECT_NEAR(top->Position().y, 2400 - 150, 1e-3);
    EXPECT_NEAR(bottom->Position().y, 160, 1e-3);

    // A slide on the other axis is not fought.
    tw::LocalMoveX(top, 300, 0.5f)->SetEase(Ease::Linear);
    // Fifteen frames are a quarter of a second, half of the slide, so a linear move to 300 stands
    // at 150.
    for (int i = 0; i < 15; ++i) scene.Frame(1.0f / 60.0f);
    EXPECT_NEAR(top->LocalPosition().x, 150, 1e-2);
    EXPECT_NEAR(top->Position().y, 2250, 1e-3);

    // The screen turns into a smaller, shorter one: re-applied at the next frame.
    Screen::width = 540;
    Screen::height = 960;
    scene.Frame(1.0f / 60.0f);
    // At scale 0.5 the offsets of 150 and 160 units come to 75 and 80 pixels.
    EXPECT_NEAR(top->Position().y, 960 - 75, 1e-3);
    EXPECT_NEAR(bottom->Position().y, 80, 1e-3);
    EXPECT_GT(top->LocalPosition().x, 150) << "the slide runs on";
}

TEST_F(UITest, PlacementsKeepToTheSafeAreaAndMoveBesideTheBoardOnAWideScreen) {
    GameObject* badge = nullptr;
    auto build = [&](GameObject& cv) {
        badge = Element(cv, "Badge", {0, 0}, {400, 100});
        auto* a = badge->AddComponent<UIAnchor>();
        a->anchor = {0.5f, 1};
        a->offset = {0, -100};
        // Both axes are applied here, unlike the bars of the previous test, whose x was left to
        // the slide.
        a->applyX = a->applyY = true;
        // The values are the anchor, the offset and the object's own scale, used in place of the
        // upright ones when the screen is wider than it is tall.
        a->wide = UIAnchor::Placement{{0, 1}, {240, -100}, 0.5f};
    };
    // A notch of 60 pixels at the top of a 540 x 960 phone (half a pixel per unit): the badge moves down.
    Screen::insetTop = 60;
    Load(540, 960, build);
    // The inset is in pixels and counts in full, while the offset of 100 units becomes 50 pixels:
    // 960 - 60 - 50 = 850.
    EXPECT_NEAR(badge->Position().y, 960 - 60 - 50, 1e-3);
    EXPECT_NEAR(badge->Position().x, 270, 1e-3);
    EXPECT_NEAR(badge->LocalScale().x, 1, 1e-6);
    // Turned on its side: the wide placement, at the safe left edge, at its own scale.
    Screen::insetTop = 0;
    Screen::insetLeft = 40;
    Screen::width = 960;
    Screen::height = 540;
    scene.Frame(1.0f / 60.0f);
    // From the safe left edge the 240 units come to 120 pixels, giving 160, and from the top 100
    // units come to 50, giving 490.
    EXPECT_NEAR(badge->Position().x, 40 + 120, 1e-3);
    EXPECT_NEAR(badge->Position().y, 540 - 50, 1e-3);
    EXPECT_NEAR(badge->LocalScale().x, 0.5f, 1e-6);
    Screen::insetLeft = 0;
}

TEST_F(UITest, AnAnchorMovedToAnotherCanvasFollowsThatCanvas) {
    GameObject* bar = nullptr;
    Load(1080, 1920, [&](GameObject& cv) {
        bar = Element(cv, "Bar", {0, 0}, {1000, 200});
        bar->AddComponent<UIAnchor>()->anchor = {0.5f, 1};
    });
    scene.Frame(1.0f / 60.0f);
    // With no offset set the bar sits on the top edge, half of 1920 units above the canvas centre.
    EXPECT_NEAR(bar->LocalPosition().y, 960, 1e-3);
    // A canvas of half the reference size: the same screen is 960 units tall there.
    GameObject* other = scene.CreateObject("Other");
    other->AddComponent<Canvas>()->referenceResolution = {540, 960};
    bar->SetParent(other, false);
    scene.Frame(1.0f / 60.0f);
    // This canvas has a scale of 2 on the same screen, so its top edge is 960 / 2 = 480 units from
    // its centre. An anchor still holding on to its first canvas would stay at 960.
    EXPECT_NEAR(bar->LocalPosition().y, 480, 1e-3);
    // And back again.
    bar->SetParent(canvas, false);
    scene.Frame(1.0f / 60.0f);
    EXPECT_NEAR(bar->LocalPosition().y, 960, 1e-3);
}

TEST_F(UITest, OnlyWhatIsOnTheScreenTakesAPress) {
    std::vector<std::string> log;
    GameObject* edge = nullptr;
    // A button half beyond the right edge of a 540 x 960 screen.
    Load(540, 960, [&](GameObject& cv) {
        // At scale 0.5 the centre is at x = 270 + 270 = 540, exactly on the screen's edge, and the
        // button spans 490 to 590 pixels.
        edge = Element(cv, "Edge", {540, 0}, {200, 200});
        AddButton(*edge, log);
    });
    Tap({535, 480}); // its visible half
    Tap({560, 480}); // its half beyond the edge: a point off the screen
    EXPECT_EQ(log, (std::vector<std::string>{"Edge"}));
    // The visible part is the rectangle cut off at the screen: from 490 to 540, which is 50 wide.
    RectTransform::Rect r = VisibleRect(*edge->GetComponent<RectTransform>());
    EXPECT_NEAR(r.x, 490, 1e-3);
    EXPECT_NEAR(r.w, 50, 1e-3);
    // An inactive element shows nothing, so its visible width is zero although its size has not
    // changed.
    edge->SetActive(false);
    EXPECT_EQ(VisibleRect(*edge->GetComponent<RectTransform>()).w, 0);
}

TEST(UIElementTest, FillAmountIsClampedForDrawingAndDisabledButtonsIgnoreClicks) {
    Image img;
    // NaN compares false with everything, so a plain minimum and maximum could let it through; it
    // has to be drawn as 0.
    for (auto [set, drawn] :
         std::vector<std::pair<float, float>>{{0.25f, 0.25f}, {1.03f, 1}, {-0.5f, 0}, {NAN, 0}}) {
        img.fillAmount = set;
        EXPECT_EQ(img.FillAmount(), drawn);
    }
    Button b;
    int clicks = 0;
    b.onClick.push_back([&] { ++clicks; });
    // Calling an empty std::function throws, so Click has to test each handler first. The second
    // Click adds nothing because the button is no longer interactable, which leaves the count at
    // 1.
    b.onClick.push_back(nullptr); // an empty handler is skipped
    b.Click();
    b.interactable = false;
    b.Click();
    EXPECT_EQ(clicks, 1);
}
