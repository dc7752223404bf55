# n field texts (awk -v n=N -f field-texts.awk), one a line, of random values in the shapes
# people type: six digits, the bank form, a 0x prefix, bank and offset apart.
BEGIN {
    srand(1)
    for (i = 0; i < n; i++) {
        v = int(rand() * 16777216)
        b = int(v / 65536); o = v % 65536
        k = i % 4
        if (k == 0) printf "%06X\n", v
        else if (k == 1) printf "$%02X:%04X\n", b, o
        else if (k == 2) printf "0x%x\n", v
        else printf "%02x %04x\n", b, o
    }
}
