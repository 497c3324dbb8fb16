"""Ten parts of KiCad's library (kicad-packages3d) the format benches picture, small to large."""

KICAD = "/usr/share/kicad/3dmodels"
PARTS = [
    "Package_SO.3dshapes/SOIC-8_3.9x4.9mm_P1.27mm",
    "Package_DFN_QFN.3dshapes/QFN-40-1EP_6x6mm_P0.5mm_EP4.6x4.6mm",
    "Package_QFP.3dshapes/LQFP-64_10x10mm_P0.5mm",
    "Package_TO_SOT_SMD.3dshapes/SOT-23",
    "Resistor_SMD.3dshapes/R_0805_2012Metric",
    "Capacitor_SMD.3dshapes/C_0805_2012Metric",
    "Connector_PinHeader_2.54mm.3dshapes/PinHeader_1x04_P2.54mm_Vertical",
    "Package_DIP.3dshapes/DIP-8_W7.62mm",
    "Crystal.3dshapes/Crystal_HC49-4H_Vertical",
    "Package_TO_SOT_THT.3dshapes/TO-220-3_Vertical",
]
