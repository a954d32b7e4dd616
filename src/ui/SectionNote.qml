import QtQuick
import PixmothMirror

// A sidebar section's quiet line while it has nothing to show.
ShownText {
    font.pointSize: Typography.points(12.5)
    color: Theme.tertiaryText
}
