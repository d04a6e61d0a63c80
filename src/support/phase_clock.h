#pragma once

// Where a run's time goes, for the benchmark build of the tool. A run passes through stages (load,
// editor, calibration, probing, writing, teardown); within a stage, time inside a marked kind of
// work (the fixed waits, a wait's overrun, captures, calls into the plug-in, PNG encoding, the
// extra time given to editors that repaint late) is charged to that kind, the innermost one when
// they nest, and the rest to the stage's own work.
// Off unless enabled: then each mark is one test of a flag.

#include <iosfwd>

namespace brelvana
{

enum class RunStage { load, editor, calibration, probing, writing, teardown, count };
enum class WorkKind { own, waits, overrun, capture, pluginCalls, encoding, lateRepaints, count };

void enablePhaseClock();

// From here on, time belongs to the given stage.
void enterRunStage (RunStage stage);

// Time while one lives is charged to its kind.
struct WorkScope
{
    explicit WorkScope (WorkKind kind);
    ~WorkScope();

    WorkScope (const WorkScope&) = delete;
    WorkScope& operator= (const WorkScope&) = delete;

    bool active;
};

// Moves time already charged to waits in the current stage to overrun: the part of a wait that
// ran past its budget.
void chargeWaitOverrun (double milliseconds);

// One line per stage and kind with time on it: "phase <stage> <kind> <milliseconds>".
void reportPhases (std::ostream& stream);

} // namespace brelvana
