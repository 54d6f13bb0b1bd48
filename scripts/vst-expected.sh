# Sourced by the plug-in checks: what every host must find in the plug-in.
# (The binary is built around a stand-in client until the product's client
# exists; these are the stand-in's values.)
PLUGIN_NAME="Vexil Gain"
PLUGIN_VENDOR="Vexil"
PLUGIN_ID_CHARS="VxGn"
PLUGIN_ID=$(( (0x56 << 24) | (0x78 << 16) | (0x47 << 8) | 0x6E ))
PLUGIN_INPUTS=2
PLUGIN_OUTPUTS=2
PLUGIN_PARAMS=1
PLUGIN_PROGRAMS=2
PLUGIN_VERSION=100
PLUGIN_FLAGS=0x1010
