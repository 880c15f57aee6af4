$input a_position, a_texcoord0, a_color0
$output v_texcoord0, v_color0

// All 2D drawing, and the full-view quads of the soft shadows; positions are already in clip space.

#include <bgfx_shader.sh>

void main()
{
	gl_Position = vec4(a_position, 1.0);
	v_texcoord0 = a_texcoord0;
	v_color0 = a_color0;
}
