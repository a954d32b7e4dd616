import QtQuick

// A text the user reads, exposed to screen readers as static text with its own words.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
