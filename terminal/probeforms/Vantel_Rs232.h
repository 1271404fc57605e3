#pragma once
// The probe form kept for the Vantel scales: a link that nothing sets yet.
#include "serial/SerialLink.h"

#include <QObject>
#include <memory>

namespace probes {

class TFrmVantelScale : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::unique_ptr<serial::SerialLink> Link;
};

}  // namespace probes
