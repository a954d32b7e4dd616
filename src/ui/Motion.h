#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

namespace motion {

// SpringAnimation's parameters for a spring given by its response (seconds per undamped
// oscillation) and damping fraction (1 is critical). SpringAnimation steps every 16 ms with
// v += spring * offset - damping * v, then moves by v * 16 ms.
struct SpringParameters {
    double spring = 0;
    double damping = 0;
};
inline constexpr double springAnimationStepSeconds = 0.016;
SpringParameters springParameters(double response, double dampingFraction);

} // namespace motion

// The spring mapping for QML.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE double spring(double response, double dampingFraction) const;
    Q_INVOKABLE double damping(double response, double dampingFraction) const;
};

} // namespace pixmoth::ui
