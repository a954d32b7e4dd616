import QtQuick
import PixmothMirror

// A sidebar section's small capitalised heading; screen readers get the words as written.
Text {
    font.pointSize: Typography.points(11)
    font.weight: Font.DemiBold
    font.letterSpacing: 0.6
    font.capitalization: Font.AllUppercase
    color: Theme.tertiaryText
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
