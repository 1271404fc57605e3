#pragma once
// The three probe forms, created after the main window and never shown.
#include <memory>

namespace probes {
class TFrmPosScale;
class TFrmVantelScale;
class TFrmRendoScale;
}  // namespace probes

namespace terminal {
class TForm1;
}

namespace app {

class ProbeForms {
public:
    // Creates FrmPosScale, FrmVantelScale and FrmRendoScale in that order
    // and hands the two search probes to `form1`.
    explicit ProbeForms(terminal::TForm1& form1);
    // Destroys them in the reverse order; each frees its link.
    ~ProbeForms();
    ProbeForms(const ProbeForms&) = delete;
    ProbeForms& operator=(const ProbeForms&) = delete;

private:
    terminal::TForm1& form1_;
    std::unique_ptr<probes::TFrmPosScale> FrmPosScale;
    std::unique_ptr<probes::TFrmVantelScale> FrmVantelScale;
    std::unique_ptr<probes::TFrmRendoScale> FrmRendoScale;
};

}  // namespace app
