$input a_position, a_texcoord0
$output v_texcoord0

// The background picture quad; its corners are already in clip space.

#include <bgfx_shader.sh>

void main()
{
	gl_Position = vec4(a_position, 1.0);
	v_texcoord0 = a_texcoord0;
}
