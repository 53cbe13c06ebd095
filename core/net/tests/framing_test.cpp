// Framing version 1.
