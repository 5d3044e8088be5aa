#include "engine/render/IconPainter.h"

#include <cmath>

namespace eng::render {

namespace {

Color Shade(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
Color Tint(Color c, float t) {
    return {Lerp(c.r, 1.0f, t), Lerp(c.g, 1.0f, t), Lerp(c.b, 1.0f, t), c.a};
}
Color Fade(Color c, float a) {
    return {c.r, c.g, c.b, c.a * a};
}

// Draws in a unit frame ([-0.5, 0.5] on both axes, y up), optionally turned about its centre.
class Pen {
public:
    Pen(ShapeBatch& batch, float cx, float cy, float size) : _b(batch), _cx(cx), _cy(cy), _s(size) {}
    void Turn(float degrees) {
        _angle = degrees * kDeg2Rad;
        _cos = std::cos(_angle);
        _sin = std::sin(_angle);
    }
    Vec2 Map(float x, float y) const {
        return {_cx + (x * _cos - y * _sin) * _s, _cy + (x * _sin + y * _cos) * _s};
    }
    void Rect(float x, float y, float hw, float hh, float r, Color c, float angleDeg = 0,
              float clipX = 1e9f) {
        float clip = clipX >= 1e8f ? ShapeBatch::kNoClip : clipX * _s;
        _b.RoundRect2D(Map(x, y), {hw * _s, hh * _s}, r * _s, _angle + angleDeg * kDeg2Rad, c, 0, clip);
    }
    void Circle(float x, float y, float r, Color c) { Rect(x, y, r, r, r, c); }
    void Ring(float x, float y, float r, float width, Color c) {
        _b.RoundRect2D(Map(x, y), {r * _s, r * _s}, r * _s, 0, c, 0, ShapeBatch::kNoClip, width * _s);
    }
    void Tri(Vec2 a, Vec2 b, Vec2 c, Color col) {
        _b.Triangle2D(Map(a.x, a.y), Map(b.x, b.y), Map(c.x, c.y), col);
    }

private:
    ShapeBatch& _b;
    float _cx, _cy, _s;
    float _angle = 0, _cos = 1, _sin = 0;
};

void Road(Pen& p, Color c) {
    p.Rect(0, 0, 0.44f, 0.44f, 0.12f, c);
    Color line = Fade(Tint(c, 0.85f), 0.9f);
    p.Rect(-0.31f, 0, 0.025f, 0.36f, 0.025f, Fade(line, 0.7f));
    p.Rect(0.31f, 0, 0.025f, 0.36f, 0.025f, Fade(line, 0.7f));
    for (float y : {-0.27f, 0.0f, 0.27f}) p.Rect(0, y, 0.045f, 0.085f, 0.03f, line);
}

void Build(Pen& p, Color c) {
    p.Turn(40);
    p.Rect(0, -0.1f, 0.065f, 0.32f, 0.065f, Shade(c, 0.8f)); // handle
    p.Rect(0, -0.35f, 0.08f, 0.1f, 0.06f, Shade(c, 0.65f));  // grip
    p.Rect(0.03f, 0.25f, 0.26f, 0.1f, 0.05f, c);             // head
    p.Rect(-0.23f, 0.25f, 0.06f, 0.13f, 0.04f, c);           // striking face
}

void Erase(Pen& p, Color c) {
    p.Rect(0.03f, -0.41f, 0.4f, 0.035f, 0.035f, Fade(c, 0.55f)); // the wiped stroke
    Pen body = p;
    body.Turn(225);
    // Drawn whole in the band colour, then the main colour up to the band.
    body.Rect(-0.05f, -0.07f, 0.34f, 0.17f, 0.07f, Shade(c, 0.72f));
    body.Rect(-0.05f, -0.07f, 0.34f, 0.17f, 0.07f, c, 0, 0.08f);
}

void Hand(Pen& p, Color c) {
    Color ink = Shade(c, 0.22f);
    const float o = 0.035f; // outline width
    struct Part {
        float x, y, hw, hh, r, angle;
    };
    const Part silhouette[] = {
        {0.05f, -0.15f, 0.22f, 0.19f, 0.12f, 0}, // palm
        {-0.09f, 0.16f, 0.08f, 0.25f, 0.08f, 0}, // index finger
        {-0.2f, -0.1f, 0.07f, 0.15f, 0.07f, 35}, // thumb
    };
    for (const Part& s : silhouette) p.Rect(s.x, s.y, s.hw + o, s.hh + o, s.r + o, ink, s.angle);
    for (const Part& s : silhouette) p.Rect(s.x, s.y, s.hw, s.hh, s.r, c, s.angle);
    // Curled fingers over the top of the palm, outlined one by one so they read as separate.
    const Part curled[] = {
        {0.22f, -0.03f, 0.065f, 0.1f, 0.065f, 0},
        {0.12f, 0.0f, 0.065f, 0.11f, 0.065f, 0},
        {0.02f, 0.02f, 0.065f, 0.11f, 0.065f, 0},
    };
    for (const Part& s : curled) {
        p.Rect(s.x, s.y, s.hw + o, s.hh + o, s.r + o, ink, s.angle);
        p.Rect(s.x, s.y, s.hw, s.hh, s.r, c, s.angle);
    }
    p.Rect(-0.09f, 0.16f, 0.08f, 0.2f, 0.08f, c); // the index finger's fill again, over the curled ones
    p.Rect(0.05f, -0.4f, 0.2f + o, 0.06f + o, 0.03f + o, ink); // cuff
    p.Rect(0.05f, -0.4f, 0.2f, 0.06f, 0.03f, Shade(c, 0.78f));
}

void Play(Pen& p, Color c) {
    p.Tri({-0.25f, 0.38f}, {-0.25f, -0.38f}, {0.41f, 0}, c);
}

void Coin(Pen& p, Color c) {
    p.Circle(0, -0.02f, 0.46f, Shade(c, 0.72f));
    p.Circle(0, 0.02f, 0.44f, c);
    p.Ring(0, 0.02f, 0.32f, 0.05f, Shade(c, 0.8f));
    p.Rect(0, 0.02f, 0.065f, 0.17f, 0.065f, Shade(c, 0.8f));
    p.Rect(-0.2f, 0.22f, 0.07f, 0.035f, 0.035f, Fade(Tint(c, 0.7f), 0.9f), 45);
}

// The speaker (a box and its cone, left of centre), with two sound waves or a cross beside it.
void Sound(Pen& p, Color c, bool on) {
    const Color body = on ? c : Shade(c, 0.7f); // solid: overlapping shapes show no seams
    p.Rect(-0.27f, 0, 0.09f, 0.12f, 0.03f, body);
    p.Tri({-0.3f, 0}, {0.02f, 0.34f}, {0.02f, -0.34f}, body); // the cone, its tip inside the box
    if (on) {
        p.Rect(0.15f, 0, 0.035f, 0.12f, 0.035f, c);
        p.Rect(0.3f, 0, 0.035f, 0.24f, 0.035f, c);
    } else {
        p.Rect(0.26f, 0, 0.04f, 0.2f, 0.04f, c, 45);
        p.Rect(0.26f, 0, 0.04f, 0.2f, 0.04f, c, -45);
    }
}

} // namespace

void PaintIcon(ShapeBatch& batch, Icon id, float cx, float cy, float size, Color c) {
    if (size <= 0) return;
    Pen pen(batch, cx, cy, size);
    switch (id) {
    case Icon::Road:
        Road(pen, c);
        break;
    case Icon::Build:
        Build(pen, c);
        break;
    case Icon::Erase:
        Erase(pen, c);
        break;
    case Icon::Hand:
        Hand(pen, c);
        break;
    case Icon::Play:
        Play(pen, c);
        break;
    case Icon::Coin:
        Coin(pen, c);
        break;
    case Icon::SoundOn:
    case Icon::SoundOff:
        Sound(pen, c, id == Icon::SoundOn);
        break;
    }
}

} // namespace eng::render
