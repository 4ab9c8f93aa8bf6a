#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's pictures, drawn by the program itself; the icon files installed for the desktop
// are rendered from the same drawing.
namespace ProgramImages {

// The 16 x 15 toolbar image of a command (CommandId); a null pixmap for another id.
QPixmap ToolbarImage(int command);

// The program's icon drawn at size x size; the desktop's icon files are made from it too.
QImage ProgramIconImage(int size);

// The window's icon, at 16 x 16 and 32 x 32.
QIcon ProgramIcon();

}  // namespace ProgramImages
