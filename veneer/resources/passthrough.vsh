// Pass-through vertex shader of both presentation techniques: the quad arrives in its final
// place, so position, both colours and the texture coordinate go out unchanged.
vs_2_0
dcl_position v0
dcl_color0 v1
dcl_color1 v2
dcl_texcoord0 v3
mov oPos, v0
mov oD0, v1
mov oD1, v2
mov oT0.xy, v3
