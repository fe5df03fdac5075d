/*
 * icon.cpp - the agent's icon (ID_AGENT): a magnifying glass over a probe's
 * grid of coloured cells, as a bitmap-array icon of ten images.
 *
 *   monochrome:  16 by 16, 32 by 32
 *   16 colours:  16, 20, 32 and 40 pixels square
 *   256 colours: the same four sizes
 *
 * Each image is drawn as text, top row first, one character per pixel.  The
 * colour images of a size share their picture; the 16-colour palette takes
 * only the sixteen standard colours, the 256-colour one its own shades.
 *
 *   ' ' transparent           K outline
 *   r R d  the lens's rim, light to dark
 *   h H    the handle, shadow and light
 *   g      the probe's grey grid
 *   1-9    the probe's cells
 * Monochrome: '#' black, '.' white, ' ' transparent.
 */
#include "pmres.h"
#include "resource.h"

/* ---- Palettes ------------------------------------------------------------ */
static const RESPALENTRY aPalMono[] = {
    {' ', RES_TRANSPARENT}, {'#', 0x000000}, {'.', 0xFFFFFF},
};

/* Only the 16 standard colours. */
static const RESPALENTRY aPal16[] = {
    {' ', RES_TRANSPARENT},
    {'K', 0x000000}, {'r', 0xFFFFFF}, {'R', 0xC0C0C0}, {'d', 0x808080},
    {'h', 0x800000}, {'H', 0x808000}, {'g', 0xC0C0C0},
    {'1', 0xFF0000}, {'2', 0x00FF00}, {'3', 0x0000FF}, {'4', 0xFFFF00}, {'5', 0x00FFFF},
    {'6', 0xFF00FF}, {'7', 0x808000}, {'8', 0x000080}, {'9', 0x008080},
};

// Its keys are the same seventeen characters as aPal16's, because both palettes colour the same
// four pictures: a character added to a picture needs an entry in both. The shades differ from one
// another here, whereas aPal16 gives R and g one grey and H and 7 one olive, so there the grid
// blends into the rim's middle tone. A '7' pixel is 0x808000 with 16 colours and 0xF58C30 with
// 256. The grid's 0xCCCCCC is also the probe's own background grey.
static const RESPALENTRY aPal256[] = {
    {' ', RES_TRANSPARENT},
    {'K', 0x101018}, {'r', 0xE8ECF4}, {'R', 0xA8B0C0}, {'d', 0x586070},
    {'h', 0x4A2C18}, {'H', 0x946238}, {'g', 0xCCCCCC},
    {'1', 0xE03C3C}, {'2', 0x3CB44B}, {'3', 0x3C6EE0}, {'4', 0xF5D23C}, {'5', 0x46C8DC},
    {'6', 0xC850C8}, {'7', 0xF58C30}, {'8', 0x7850C8}, {'9', 0x2EA08C},
};

// Expands to two initializers of a RESICONIMAGE, the entry count and then the palette, so it fits
// only where those two fields follow each other. The argument must be the array itself: with a
// pointer, sizeof would measure the pointer and the count would be wrong. aPalMono gives 3, each
// colour palette 17. Parentheses around the whole would turn the separating comma into an operator
// and leave one value.
#define PAL(a) (USHORT)(sizeof(a) / sizeof((a)[0])), (a)

/* ---- Pictures ------------------------------------------------------------ */
static const PCSZ apszMono16[] = {
    "    #####       ",
    "  ##.....#      ",
    " #..#####.#     ",
    " #.#.....#.#    ",
    "#.#......#..#   ",
    "#.#..##...#.#   ",
    "#.#..##...#.#   ",
    "#.#.......#.#   ",
    "#.#......#..#   ",
    " #.##...#..##   ",
    "  #..###..####  ",
    "   #.....###### ",
    "    ############",
    "          ######",
    "           #####",
    "            ### ",
};

// With only black and white, the nine cells shrink to one black block of 4 by 4 pixels, at rows
// and columns 11 to 14 counted from 0, which is where apszColor32 has its middle cell. The '.'
// inside the lens is opaque white, not a hole; only the blanks let the background through. The
// array's length comes from its strings, so nothing here ties it to the 32 by 32 stated in
// aIconImages: keep 32 rows of 32 characters.
static const PCSZ apszMono32[] = {
    "                                ",
    "        #########               ",
    "       #.........##             ",
    "     ##............#            ",
    "    #....########...#           ",
    "   #....#........#...#          ",
    "   #...#..........#...#         ",
    "  #...#............#...#        ",
    " #...#..............#..#        ",
    " #..#...............#...#       ",
    " #..#................#..#       ",
    " #..#......####......#..#       ",
    " #..#......####......#..#       ",
    " #..#......####......#..#       ",
    " #..#......####......#..#       ",
    " #..#................#..#       ",
    " #..#...............#..#        ",
    "  #..#..............#..#        ",
    "  #...#............#..##        ",
    "   #...#..........#...###       ",
    "    #...##......##...#####      ",
    "     #....######....#######     ",
    "      #...........##########    ",
    "       ##.......#############   ",
    "         #######   ###########  ",
    "                    ########### ",
    "                     ###########",
    "                      ##########",
    "                       #########",
    "                        ########",
    "                         ###### ",
    "                          ####  ",
};

// Used twice, at 4 and at 8 bits, so an edit changes both images. The round lens leaves no room
// for the upper left cell: 4 has no pixel here, and 2, 3, 6 and 8 are cut to a narrow strip. Only
// the middle cell 1, two by two at rows and columns 5 and 6, lines up with the black block of
// apszMono16.
static const PCSZ apszColor16[] = {
    "    KKKKK       ",
    "  KKrrrrrK      ",
    " KrrrrrrRRK     ",
    " Krrg77g2RRK    ",
    "KrrggggggRRdK   ",
    "Krr3g11g55ddK   ",
    "Krr3g11g55ddK   ",
    "KrrgggggggddK   ",
    "KrR6g99g8dddK   ",
    " KRRR99gdddhK   ",
    "  KRRdddddhhhK  ",
    "   KdddddHHhhhK ",
    "    KKKKKKHHhhhK",
    "          KHHhhK",
    "           KHHhK",
    "            KKK ",
};

// The smallest picture in which all nine cells are whole. Cells are 2 pixels wide with a 1-pixel
// grid line between them, a pitch of 3, so they start at columns 4, 7 and 10 and at the same rows.
// A comma left out between two rows would still compile, joining them into one string and leaving
// 19 rows for an image declared 20 high.
static const PCSZ apszColor20[] = {
    "     KKKKKK         ",
    "    KrrrrrrK        ",
    "   KrrrrrrRRK       ",
    "  KrrrggggRRRK      ",
    " Krr44g77g22RRK     ",
    "Krrr44g77g22RRdK    ",
    "KrrggggggggggddK    ",
    "Krrg33g11g55gddK    ",
    "Krrg33g11g55gddK    ",
    "KrrggggggggggddK    ",
    "KrRR66g99g88dddK    ",
    " KRR66g99g88ddK     ",
    "  KRRRggggdddhhK    ",
    "   KRRddddddHhhhK   ",
    "    KddddddKHHhhhK  ",
    "     KKKKKK KHHhhhK ",
    "             KHHhhhK",
    "              KHHhhK",
    "               KHHK ",
    "                KK  ",
};

// Cells are 4 pixels with a pitch of 5, starting at 6, 11 and 16 both across and down. The rim
// cuts the outer corners of the four corner cells: cell 4 shows 2, 3, 4 and 4 pixels in its rows 6
// to 9. Redrawing the rim therefore means redrawing those cells too.
static const PCSZ apszColor32[] = {
    "                                ",
    "        KKKKKKKKK               ",
    "       KrrrrrrrrrKK             ",
    "     KKrrrrrrrrrrRRK            ",
    "    KrrrrrrrrrrrRRRRK           ",
    "   KrrrrrggggggggRRRRK          ",
    "   Krrrr44g7777g22RRRRK         ",
    "  Krrrr444g7777g222RRRRK        ",
    " Krrrr4444g7777g2222RRdK        ",
    " Krrrg4444g7777g2222RdddK       ",
    " KrrrggggggggggggggggdddK       ",
    " Krrrg3333g1111g5555gdddK       ",
    " Krrrg3333g1111g5555gdddK       ",
    " Krrrg3333g1111g5555gdddK       ",
    " Krrrg3333g1111g5555gdddK       ",
    " KrrrggggggggggggggggdddK       ",
    " KrrRg6666g9999g8888dddK        ",
    "  KRRR6666g9999g8888dddK        ",
    "  KRRRR666g9999g888dddhK        ",
    "   KRRRR66g9999g88ddddhhK       ",
    "    KRRRRRggggggdddddhhhhK      ",
    "     KRRRdddddddddddHhhhhhK     ",
    "      KRddddddddddHHHHhhhhhK    ",
    "       KKdddddddKKKHHHHhhhhhK   ",
    "         KKKKKKK   KHHHHhhhhhK  ",
    "                    KHHHHhhhhhK ",
    "                     KHHHHhhhhhK",
    "                      KHHHHhhhhK",
    "                       KHHHHhhhK",
    "                        KHHHHhhK",
    "                         KHHHHK ",
    "                          KKKK  ",
};

// Cells are 5 pixels with a pitch of 6, starting at 7, 13 and 19 both ways. The corner cells are
// again trimmed to the lens: cell 4 has 1, 3, 4, 4 and 5 pixels in rows 7 to 11.
static const PCSZ apszColor40[] = {
    "                                        ",
    "            KKKKKKKK                    ",
    "          KKrrrrrrrrKK                  ",
    "        KKrrrrrrrrrrrrKK                ",
    "       KrrrrrrrrrrrrrRRRK               ",
    "      KrrrrrrrrrrrrrRRRRRK              ",
    "     KrrrrrrrggggggRRRRRRRK             ",
    "    Krrrrrr4g77777g22RRRRRRK            ",
    "   Krrrrr444g77777g2222RRRRRK           ",
    "   Krrrr4444g77777g22222RRRRK           ",
    "  Krrrrr4444g77777g22222RRRRdK          ",
    "  Krrrr44444g77777g22222gRRddK          ",
    " KrrrrrggggggggggggggggggRddddK         ",
    " Krrrrg33333g11111g55555ggddddK         ",
    " Krrrrg33333g11111g55555ggddddK         ",
    " Krrrrg33333g11111g55555ggddddK         ",
    " Krrrrg33333g11111g55555ggddddK         ",
    " Krrrrg33333g11111g55555ggddddK         ",
    " KrrrrggggggggggggggggggggddddK         ",
    " KrrrrR66666g99999g88888gdddddK         ",
    "  KrrRR66666g99999g88888gddddK          ",
    "  KrRRRR6666g99999g88888dddddK          ",
    "   KRRRR6666g99999g88888ddddK           ",
    "   KRRRRR666g99999g8888dddddhK          ",
    "    KRRRRRRggggggggggddddddhhhK         ",
    "     KRRRRRRRggggggdddddddhhhhhK        ",
    "      KRRRRRdddddddddddddHhhhhhhK       ",
    "       KRRRdddddddddddddHHHhhhhhhK      ",
    "        KKddddddddddddKHHHHHhhhhhhK     ",
    "          KKddddddddKK KHHHHHhhhhhhK    ",
    "            KKKKKKKK    KHHHHHhhhhhhK   ",
    "                         KHHHHHhhhhhhK  ",
    "                          KHHHHHhhhhhhK ",
    "                           KHHHHHhhhhhhK",
    "                            KHHHHHhhhhhK",
    "                             KHHHHHhhhhK",
    "                              KHHHHHhhhK",
    "                               KHHHHHhK ",
    "                                KHHHHK  ",
    "                                 KKKK   ",
};

/* ---- The icon -------------------------------------------------------------- */
static const RESICONIMAGE aIconImages[] = {
    {16, 16, 1, PAL(aPalMono), apszMono16},
    {32, 32, 1, PAL(aPalMono), apszMono32},
    {16, 16, 4, PAL(aPal16), apszColor16},
    {20, 20, 4, PAL(aPal16), apszColor20},
    {32, 32, 4, PAL(aPal16), apszColor32},
    {40, 40, 4, PAL(aPal16), apszColor40},
    {16, 16, 8, PAL(aPal256), apszColor16},
    {20, 20, 8, PAL(aPal256), apszColor20},
    {32, 32, 8, PAL(aPal256), apszColor32},
    {40, 40, 8, PAL(aPal256), apszColor40},
};

// The extern declaration in resource.h gives this constant external linkage; a const object in C++
// is otherwise local to its file, and the directory in templates.cpp, which takes its address for
// ID_AGENT, would not link. The count follows aIconImages, so an image added there is included
// without a change here.
const RESICON iconAgent = {
    (USHORT)(sizeof(aIconImages) / sizeof(aIconImages[0])), aIconImages,
};
