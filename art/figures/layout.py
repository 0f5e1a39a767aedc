"""Where the show places its pictures, and the sizes that follow from it.

The show's script puts every figure at a fixed place; a figure's frames are as high as makes their
bottom row stand on the ground line.
"""

# The screen of VGA mode 13h.
SCREEN_W, SCREEN_H = 320, 200
# The ground line on which every figure stands.
GROUND = 195


def standing_height(top):
    """The height of a frame placed at row top whose bottom row lies on the ground line."""
    return GROUND - top + 1


# The fox (fsst_ at row 150, fsrun_ at 144, fssl_ at 154). The width of fsrun_1 decides where the
# runner turns: it must leave moving left.
FOX_W = 50
FOX_STAND_H = standing_height(150)
FOX_RUN_H = standing_height(144)
FOX_REST_H = standing_height(154)

# The bullfinch: flying, and perched on the fence's top rail.
BIRD_FLY_W, BIRD_FLY_H = 36, 30
BIRD_REST_W, BIRD_REST_H = 30, 20

# The penguin (ppb_ at row 125, ppw_, ppst_ at 146, pppar_ at 131, ppsl_ at 144).
PENGUIN_W = 40
PENGUIN_HOP_H = standing_height(125)
PENGUIN_WALK_H = standing_height(146)
PENGUIN_STAND_H = standing_height(146)
PENGUIN_UMBRELLA_H = standing_height(131)
PENGUIN_SIT_H = standing_height(144)

# The snowman (tsst_ and tsbr_ at row 150); the middle of his balls lies at column 32.
SNOWMAN_W = 60
SNOWMAN_H = standing_height(150)
SNOWMAN_CX = 32

# The chestnut cart (shp), its roaster (cgr) and the roaster's smoke (smk). The show places them
# at (80,142), (81,163) and (80,145), and mirrored at (122,145) and (119,163): the roaster and the
# smoke keep their place on the mirrored cart only because the cart is 42 columns wider than the
# smoke and 40 wider than the roaster.
CART_TOP = 142
CART_W, CART_H = 60, standing_height(CART_TOP)
SMOKE_W, SMOKE_H = 18, 18
ROASTER_W, ROASTER_H = 20, 16

# The clock board's lit area in the main scene; the pictures shown there are lettering on a
# transparent ground.
BOARD_X, BOARD_Y, BOARD_W, BOARD_H = 39, 79, 82, 44

# The banner across the top.
BANNER_W, BANNER_H = 128, 24

# The big snow flake.
FLAKE_SIZE = 11

# The garden's (back2) and the square's (back1) horizons, where the sky's bands end.
GARDEN_HORIZON = 132
SQUARE_HORIZON = 128
