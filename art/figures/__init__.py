"""The show's own art: its palette, the places of its pictures, and the drawing of every figure,
prop and background."""
