/*
 * Owns three forms and lends two of them to the main window as raw pointers, set once all three
 * exist and nulled before any is destroyed; the window must outlive this object, whose destructor
 * writes to it.
 */
#include "app/ProbeForms.h"

#include "terminal/ComMainForm.h"
#include "terminal/probeforms/POSSCale.h"
#include "terminal/probeforms/Rendo_Rs232.h"
#include "terminal/probeforms/Vantel_Rs232.h"

namespace app {

ProbeForms::ProbeForms(terminal::TForm1& form1)
    : form1_(form1),
      FrmPosScale(std::make_unique<probes::TFrmPosScale>()),
      FrmVantelScale(std::make_unique<probes::TFrmVantelScale>()),
      FrmRendoScale(std::make_unique<probes::TFrmRendoScale>())
{
    form1_.FrmPosScale = FrmPosScale.get();
    form1_.FrmRendoScale = FrmRendoScale.get();
}

ProbeForms::~ProbeForms()
{
    form1_.FrmPosScale = nullptr;
    form1_.FrmRendoScale = nullptr;
    FrmRendoScale.reset();
    FrmVantelScale.reset();
    FrmPosScale.reset();
}

}  // namespace app
