// The two search buttons: each asks its probe form where a scale answers.
#include "terminal/ComMainForm.h"
#include "terminal/LogMemo.h"
#include "terminal/probeforms/POSSCale.h"
#include "terminal/probeforms/Rendo_Rs232.h"
#include "terminal/probeforms/SearchTexts.h"

namespace terminal {

void TForm1::Button10Click() { Memo->AppendLine(probes::SearchResultLine(FrmPosScale->SearchScalePort())); }

void TForm1::Button22Click() { Memo->AppendLine(probes::SearchResultLine(FrmRendoScale->SearchScalePort())); }

}  // namespace terminal
