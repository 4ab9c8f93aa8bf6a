#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn by the program itself: no image files to keep.
namespace ProgramImages {

// The 16 x 15 toolbar image of a command (CommandId); a null pixmap for another id.
QPixmap ToolbarImage(int command);

// The program's icon, at 16 x 16 and 32 x 32.
QIcon ProgramIcon();

}  // namespace ProgramImages
