#pragma once

// Writing the sheet as an .xlsx workbook with pictures placed over ranges of cells (the card's photo).
// SheetModel::ExportXlsFile writes the same workbook without pictures.

#include "SheetModel.h"

#include <string>
#include <vector>

// A picture stretched over a box given by a range of cells: the range's top and height, its left edge moved
// right by MoveRight points and its width reduced by Narrower points (1 point = 4/3 pixel at 96 dpi). Hidden
// rows inside the range count zero height.
struct SheetXlsxPicture {
    std::string bytes; // the bytes of a PNG, JPEG, GIF or BMP file
    SheetRange range; // cells (column, row) counted from 1
    double moveRight = 0;
    double narrower = 0;
};

struct SheetXlsxResult {
    bool written = false; // the workbook file was written
    std::string error; // why it was not (the file name and the reason)
    // The workbook was written, but a picture could not be placed (bytes of no known picture format, a range off
    // the sheet, a box of no size): it is left out and this says why. Empty when every picture was placed.
    std::string pictureError;
};

// The name of the workbook's sheet and how it prints.
struct SheetXlsxLayout {
    std::string sheetName; // made a valid sheet name by SheetXlsxSheetName
    // Print the sheet as a form: the print area is every column and row of the sheet, on A4 paper in portrait,
    // fitted to one page wide, centred horizontally, with margins of marginInches all round.
    bool printAsForm = false;
    double marginInches = 0.4;
};

// Name as a sheet name a spreadsheet program accepts: without the characters [ ] : * ? / \ and without
// apostrophes at either end, at most 31 characters (UTF-16 units) long, and not the reserved "History";
// "Sheet1" when nothing is left.
std::string SheetXlsxSheetName(const std::string& Name);

// Writes Sheet to File (committing an open cell edit first, as ExportXlsFile does) with Pictures in their boxes.
SheetXlsxResult ExportXlsxWithPictures(SheetModel& Sheet, const std::string& File,
    const std::vector<SheetXlsxPicture>& Pictures, const SheetXlsxLayout& Layout = {});
