// The camera: the main camera, projection of world points to screen pixels and back, rays through screen
// points, and framing a board of the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/Camera.h"
#include "engine/Scene.h"

using namespace eng;

namespace {

struct ScreenSize {
    int w, h;
};
// Portrait, landscape and square, so that the aspect ratio falls below, above and exactly at 1.
const ScreenSize kScreens[] = {{1080, 1920}, {1920, 1080}, {750, 750}};

// Loads a fresh scene with one tagged camera for each test and runs one frame before the test body
// starts.
struct CameraTest : ::testing::Test {
    Scene scene;
    // Points at a component on an object made in the scene; nothing here deletes it, and it must
    // not be used once another scene has been loaded.
    Camera* cam = nullptr;
    void SetUp() override {
        Screen::width = 1080;
        Screen::height = 1920;
        scene.Load([this](Scene& s) {
            GameObject* o = s.CreateObject("Main Camera");
            o->SetTag("MainCamera");
            cam = o->AddComponent<Camera>();
        });
        scene.Frame(1.0f / 60.0f);
    }
    // The screen size is static and the tests overwrite it, so it is put back for whatever runs
    // next in the same process.
    void TearDown() override {
        Screen::width = 1080;
        Screen::height = 1920;
    }
};

// The tolerance applies to each axis separately, not to the distance between the points. Failures
// are reported at these lines, so callers in loops need a trace to tell which case failed.
void ExpectNear(Vec3 a, Vec3 b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace

TEST_F(CameraTest, MainIsTheFirstActiveCameraTaggedMainCamera) {
    EXPECT_EQ(Camera::Main(), cam);
    GameObject* other = scene.CreateObject("other");
    Camera* second = other->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), cam); // untagged, and later anyway
    // The tag arrives after the component was added, so Main has to follow the current tag, not
    // one noted at creation.
    other->SetTag("MainCamera");
    cam->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), second);
    cam->SetEnabled(true);
    EXPECT_EQ(Camera::Main(), second); // re-enabled after the other
    // Deactivating the object must take its camera out of the running even though the component
    // itself stays enabled.
    other->SetActive(false);
    EXPECT_EQ(Camera::Main(), cam);
    scene.Load([](Scene&) {});
    EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(CameraTest, ScreenPointsAndRaysInvertTheProjection) {
    struct Pose {
        Vec3 pos;
        Vec3 euler;
    };
    const Pose poses[] = {{{0, 0, 0}, {0, 0, 0}}, {{4.5f, 12, -3}, {60, 0, 0}}, {{-2, 5, 7}, {30, 135, 10}}};
    const Vec3 points[] = {{0, 0, 10}, {1, -2, 6}, {4.5f, 0, 6}, {0.5f, 0, 0.5f}, {8, 0, 10}, {-3, 1, 3}};
    for (ScreenSize size : kScreens) {
        // No frame runs after the size or the pose changes, so the camera has to use the current
        // values in the calls below.
        Screen::width = size.w;
        Screen::height = size.h;
        for (const Pose& pose : poses) {
            cam->Object().SetPosition(pose.pos);
            cam->Object().SetEulerAngles(pose.euler);
            Vec3 forward = cam->Object().Rotation() * Vec3{0, 0, 1};
            for (Vec3 p : points) {
                // Depth is measured along the view axis, not as straight distance: from the first
                // pose the point (1, -2, 6) has depth 6, although it lies about 6.4 away. The same
                // pose gives (0.5, 0, 0.5) a depth of 0.5, so a larger nearClip would skip that
                // point.
                float depth = Dot(p - pose.pos, forward);
                if (depth < cam->nearClip) continue; // behind the camera: no screen point
                SCOPED_TRACE(::testing::Message()
                             << size.w << "x" << size.h << " point " << p.x << "," << p.y << "," << p.z
                             << " camera " << pose.pos.x << "," << pose.pos.y);
                Vec3 s = cam->WorldToScreenPoint(p);
                EXPECT_NEAR(s.z, depth, 1e-3f);
                // The round trip works because s.z carries the depth; x and y alone would fix only
                // a line through the scene.
                ExpectNear(cam->ScreenToWorldPoint(s), p, 2e-3f);

                Camera::Ray ray = cam->ScreenPointToRay(s);
                EXPECT_NEAR(ray.direction.Magnitude(), 1, 1e-5f);
                // The ray starts on the near plane at the same pixel and passes through the point.
                Vec3 o = cam->WorldToScreenPoint(ray.origin);
                EXPECT_NEAR(o.z, cam->nearClip, 1e-4f);
                EXPECT_NEAR(o.x, s.x, 0.05f);
                EXPECT_NEAR(o.y, s.y, 0.05f);
                Vec3 toPoint = p - ray.origin;
                float along = Dot(toPoint, ray.direction);
                EXPECT_GT(along, 0);
                // Taking away the part along the ray leaves the perpendicular offset. This holds
                // only for a unit direction, which is checked above.
                EXPECT_LT((toPoint - ray.direction * along).Magnitude(), 2e-3f);
            }
        }
    }
}

TEST_F(CameraTest, ScreenCentreLooksAlongTheCameraAndEdgesMeetTheFieldOfView) {
    for (ScreenSize size : kScreens) {
        Screen::width = size.w;
        Screen::height = size.h;
        cam->Object().SetPosition({1, 2, 3});
        cam->Object().SetEulerAngles({40, 20, 0});
        Vec3 forward = cam->Object().Rotation() * Vec3{0, 0, 1};
        Vec3 up = cam->Object().Rotation() * Vec3{0, 1, 0};
        Vec3 right = cam->Object().Rotation() * Vec3{1, 0, 0};
        float w = static_cast<float>(size.w), h = static_cast<float>(size.h);

        // The z of 0 does not pull the origin back to the camera: it is still expected on the near
        // plane.
        Camera::Ray ray = cam->ScreenPointToRay({w / 2, h / 2, 0});
        ExpectNear(ray.direction, forward, 1e-5f);
        ExpectNear(ray.origin, Vec3{1, 2, 3} + forward * cam->nearClip, 1e-5f);

        // The top edge lies half the vertical field of view above the axis, the right edge the same scaled by
        // the aspect; the bottom-left corner is the origin.
        float t = std::tan(30 * kDeg2Rad);
        // The half angle of 30 degrees means a vertical field of view of 60. At depth 10 the half
        // height is 10 * tan 30, about 5.77; the half width is then about 3.25 on 1080x1920 and
        // 10.26 on 1920x1080.
        Vec3 top = Vec3{1, 2, 3} + forward * 10 + up * (10 * t);
        Vec3 corner = Vec3{1, 2, 3} + forward * 10 - up * (10 * t) - right * (10 * t * w / h);
        ExpectNear(cam->WorldToScreenPoint(top), Vec3{w / 2, h, 10}, 0.05f);
        ExpectNear(cam->WorldToScreenPoint(corner), Vec3{0, 0, 10}, 0.05f);
        // The projection matrix agrees: clip space -1..1 maps to the screen.
        Vec3 ndc = (cam->Projection() * cam->View()).MultiplyPoint(top);
        // The point is straight above the axis, hence x = 0. MultiplyPoint must include the
        // perspective divide: y before it would be about 5.77 / tan 30 = 10, and dividing by the
        // depth of 10 gives 1.
        EXPECT_NEAR(ndc.x, 0, 1e-4f);
        EXPECT_NEAR(ndc.y, 1, 1e-4f);
    }
}

TEST_F(CameraTest, FrameGroundKeepsTheWholeBoardOnScreen) {
    struct Board {
        float w, h;
    };
    const Board boards[] = {{5, 5}, {9, 12}, {16, 9}};
    // At 90 the camera looks straight down and forward has no z part, so the direction of +z on
    // screen depends on the camera's up axis alone.
    const float pitches[] = {50, 65, 90};
    const float margin = 0.5f;
    for (ScreenSize size : kScreens) {
        Screen::width = size.w;
        Screen::height = size.h;
        const float W = static_cast<float>(size.w), H = static_cast<float>(size.h);
        for (Board b : boards)
            for (float pitch : pitches) {
                SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " board " << b.w << "x" << b.h
                                                  << " pitch " << pitch);
                cam->FrameGround(0, 0, b.w, b.h, pitch, margin);
                Vec3 forward = cam->Object().Rotation() * Vec3{0, 0, 1};
                ExpectNear(forward, Vec3{0, -std::sin(pitch * kDeg2Rad), std::cos(pitch * kDeg2Rad)}, 1e-5f);

                // Each extreme starts at the opposite screen edge, so that corners on the screen
                // can only widen the range.
                float left = W, right = 0, bottom = H, top = 0;
                // The four corners of the padded board are enough: perspective keeps straight
                // edges straight as long as all corners are in front of the camera, which is
                // checked for each. A 5x5 board is measured from -0.5 to 5.5.
                for (float x : {-margin, b.w + margin})
                    for (float z : {-margin, b.h + margin}) {
                        Vec3 s = cam->WorldToScreenPoint({x, 0, z});
                        EXPECT_GT(s.z, cam->nearClip);
                        left = std::min(left, s.x);
                        right = std::max(right, s.x);
                        bottom = std::min(bottom, s.y);
                        top = std::max(top, s.y);
                    }
                // Half a pixel of slack absorbs float rounding for a board fitted exactly to the
                // edge.
                EXPECT_GE(left, -0.5f);
                EXPECT_LE(right, W + 0.5f);
                EXPECT_GE(bottom, -0.5f);
                EXPECT_LE(top, H + 0.5f);
                // As close as it can be: the board spans the screen's width or its height.
                EXPECT_TRUE(left < 1 || bottom < 1) << left << " " << bottom;
                // Centred across; centred up the screen too.
                EXPECT_NEAR(left, W - right, 0.5f);
                // With a tilted camera the far half of the board looks smaller than the near half,
                // so aiming at the board's middle would leave unequal gaps. The projected extents
                // are what must be centred.
                EXPECT_NEAR(bottom, H - top, 0.5f);
                // The board's +z runs up the screen.
                EXPECT_GT(cam->WorldToScreenPoint({b.w / 2, 0, b.h}).y,
                          cam->WorldToScreenPoint({b.w / 2, 0, 0}).y);
            }
    }
}
