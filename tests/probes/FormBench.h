#pragma once
// The probe bench with the window's boxes and message pumps recorded, for
// the probe forms.
#include "ProbeBench.h"
#include "tests/support/TestEnvironment.h"

namespace probetest {

class FormBench : public ProbeBench {
protected:
    testsupport::RecordingServices services;
};

}  // namespace probetest
