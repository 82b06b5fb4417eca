#pragma once

#include "Gameplay/Core/Actions/Action.h"

#include <functional>

// An order or behaviour whose run is given by the test: a fixed result, or
// a function that may act on the match (remove entities, push orders) and
// returns the result. It counts its runs and can report its deletion.
class ScriptedAction : public Action {
public:
    typedef std::function<int(quarn::u32 dt)> RunFunction;

    ScriptedAction(int type, int result, int* deleted = nullptr, int* started = nullptr)
        : m_type(type), m_run([result](quarn::u32) { return result; }), m_deleted(deleted), m_started(started) {}
    ScriptedAction(int type, RunFunction run, int* deleted = nullptr)
        : m_type(type), m_run(run), m_deleted(deleted) {}
    ~ScriptedAction() override {
        delete subOrder;
        if (m_deleted)
            ++*m_deleted;
    }

    int Run(quarn::u32 dt) override {
        ++runs;
        return m_run(dt);
    }
    int GetType() const override { return m_type; }
    void Start() override {
        if (m_started)
            ++*m_started;
    }

    bool GetTargetPoint(quarn::core::vector2df& point) const override {
        if (hasTarget)
            point = target;
        return hasTarget;
    }
    Action** GetSubOrderSlot() override { return &subOrder; }
    void ResetLayers() override { ++layerResets; }
    int GetJobMask() const override { return jobMask; }
    bool IsInterruptible() const override { return interruptible; }

    int runs = 0;
    // A move order's point, when it has one.
    bool hasTarget = false;
    quarn::core::vector2df target;
    // The order's own sub-order, owned (deleted with it).
    Action* subOrder = nullptr;
    int layerResets = 0;
    int jobMask = 0;
    bool interruptible = true;

private:
    int m_type;
    RunFunction m_run;
    int* m_deleted;
    int* m_started = nullptr;
};
