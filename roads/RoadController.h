// The road budget: how many pieces the player may still lay in this level. Laying takes one, every piece that
// leaves the grid gives one back. A piece taken up in deconstruction mode flies back to the road panel as a
// small image; the panel shakes when a road is asked for with an empty budget.
//
// Invariant while a level is played: NumberOfRoad() + road pieces on the grid == the level's RoadNumber.
#pragma once

#include "engine/Scene.h"
#include "framework/ClassEvent.h"
#include "framework/MonoSingleton.h"

class Road;

class RoadController : public MonoSingleton<RoadController> {
public:
    // Designer-set: the panel that stands for the budget (a screen element), and the small image copied for
    // every fly-in (made a sibling of the panel, so both live on the same screen layer in pixels).
    eng::Ref<eng::GameObject> _roadPanel;
    eng::Prefab _roadImageTemplate;

    // The cell (x, y) lost its road piece in deconstruction mode.
    static inline ClassEvent<int, int> OnRoadRemoved;
    // A shake of the panel began: a road was asked for with an empty budget.
    static inline ClassEvent<> OnPanelShaken;

    int NumberOfRoad() const { return _numberOfRoad; }
    bool IsShaking() const { return _isShaking; }

    // One piece laid: lowers the count and raises OnRoadChanged; does nothing at 0.
    void RemoveRoad();
    // A lone piece removed itself: raises the count and OnRoadChanged at once, without animation.
    void AddRoad();
    // A piece taken up in deconstruction mode (read before it goes): raises the count at once, flies an image
    // from the piece to the panel (OnRoadChanged and a punch of the panel when it lands) and raises
    // OnRoadRemoved with the piece's cell.
    void AddRoad(Road* road);
    // Shakes the panel unless a shake is running.
    void ShakeRoadPanel();

protected:
    void Start() override;

private:
    void SetNumberOfRoad();

    int _numberOfRoad = 0;
    bool _isShaking = false;
};
