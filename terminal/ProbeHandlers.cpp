// The two search buttons: each asks its probe form where a scale answers.
#include "probes/POSSCale.h"
#include "probes/Rendo_Rs232.h"
#include "probes/ScaleSearch.h"
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"

namespace terminal {

void TForm1::Button10Click() { Memo->AppendLine(probes::SearchResultLine(FrmPosScale->SearchScalePort())); }

void TForm1::Button22Click() { Memo->AppendLine(probes::SearchResultLine(FrmRendoScale->SearchScalePort())); }

}  // namespace terminal
