import QtQuick
import QtQuick.Shapes
import PixmothMirror

// The logo, a vector moth fitted into the item and filled even-odd.
Shape {
    id: root

    property color color: "white"

    implicitWidth: 36
    implicitHeight: 34
    // Smooth edges where the shape is drawn with triangles; the software renderer paints it
    // smooth itself, and draws no layer at all at a device pixel ratio above 1.
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
    layer.samples: 4

    ShapePath {
        fillColor: root.color
        fillRule: ShapePath.OddEvenFill
        strokeWidth: -1
        strokeColor: "transparent"

        PathSvg {
            path: MothMarkPath.svgPath(root.width, root.height)
        }
    }
}
