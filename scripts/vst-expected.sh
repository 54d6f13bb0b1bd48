# Sourced by the plug-in checks: what every host must find in the plug-in.
PLUGIN_NAME="Tarvisen"
PLUGIN_VENDOR="Quenby Didavi"
PLUGIN_ID_CHARS="@v11"
PLUGIN_ID=$(( (0x40 << 24) | (0x76 << 16) | (0x31 << 8) | 0x31 ))
PLUGIN_INPUTS=2
PLUGIN_OUTPUTS=2
PLUGIN_PARAMS=15
PLUGIN_PROGRAMS=7
PLUGIN_VERSION=1200
# An editor, replacing and double replacing.
PLUGIN_FLAGS=0x1011
# Programs the renders use: "All In" (every voice on) and "Robot Heart".
PLUGIN_RENDER_PROGRAMS="5 3"
