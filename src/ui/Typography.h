#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pixmoth::ui {

// Font choices the views share.
class Typography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A family whose digits all have the same width: the system font when its digits are
    // tabular, else the system's fixed-pitch font.
    Q_PROPERTY(QString monospacedDigitsFamily READ monospacedDigitsFamily CONSTANT)

public:
    explicit Typography(QObject* parent = nullptr);
    QString monospacedDigitsFamily() const { return m_monospacedDigitsFamily; }

private:
    QString m_monospacedDigitsFamily;
};

} // namespace pixmoth::ui
