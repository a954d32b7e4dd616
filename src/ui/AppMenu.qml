import QtQuick
import QtQuick.Controls
import PixmothMirror

// A menu on the dark surface; long entries are shortened in the middle.
Menu {
    id: menu

    topPadding: 5
    bottomPadding: 5
    // As wide as the widest entry, within bounds; longer entries are shortened.
    width: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return Math.min(Math.max(widest + leftPadding + rightPadding, 220), 380)
    }
    background: PopupBackground {
        implicitWidth: 220
        implicitHeight: 20
    }
}
